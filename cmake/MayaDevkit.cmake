# The plug-in module alone, built against a Maya devkit at MAYA_LOCATION (its include/ and lib/,
# as Maya lays them out on Linux), with the definitions Maya's plug-ins are compiled with there.
set(MAYA_LIBRARIES "")
foreach(name OpenMaya OpenMayaAnim OpenMayaUI OpenMayaRender Foundation)
  find_library(MAYA_${name}_LIBRARY ${name} PATHS ${MAYA_LOCATION}/lib NO_DEFAULT_PATH REQUIRED)
  list(APPEND MAYA_LIBRARIES ${MAYA_${name}_LIBRARY})
endforeach()

file(GLOB_RECURSE MAYA_PLUGIN_SOURCES CONFIGURE_DEPENDS src/*.cpp)
add_library(varnwick MODULE ${MAYA_PLUGIN_SOURCES})
set_target_properties(varnwick PROPERTIES PREFIX "" SUFFIX ".so")
target_include_directories(varnwick PRIVATE src ${MAYA_LOCATION}/include)
target_compile_definitions(varnwick PRIVATE LINUX LINUX_64 UNIX Bits64_ _BOOL REQUIRE_IOSTREAM
                                            FUNCPROTO _GNU_SOURCE)
target_compile_options(varnwick PRIVATE -fPIC -pthread)
target_link_libraries(varnwick PRIVATE ${MAYA_LIBRARIES} Boost::headers Threads::Threads)
# Maya 2017 runs with an older C++ runtime than the compilers that build C++17 (symbol versions up to
# GLIBCXX_3.4.19 and CXXABI_1.3.7), so the module carries its own: libstdc++ and libgcc are linked
# in, and the version script exports only what Maya looks up by name, so that none of their symbols
# is seen by, or taken from, Maya's process. scripts/devkit-check reads the result.
set_target_properties(varnwick PROPERTIES LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/varnwick.map)
target_link_options(varnwick PRIVATE -static-libstdc++ -static-libgcc LINKER:--exclude-libs,ALL
                    LINKER:--version-script=${CMAKE_CURRENT_LIST_DIR}/varnwick.map LINKER:--no-undefined)
