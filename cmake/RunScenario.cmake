# Runs one scenario script through hostsh and compares its standard output with NAME.out beside
# it, or with the file EXPECTED when given.
#   cmake -DHOSTSH=... -DSCRIPT=dir/NAME.mel [-DEXPECTED=...] [-DINPUTS=file;...] -DOUTDIR=...
#         -P RunScenario.cmake
# Comment lines at the top of the script may set hostsh's options and the expected exit status:
#   // hostsh: --keep-going
#   // exit status: 1
# (default: no options, exit status 0). The script runs in a fresh scratch folder of its own,
# OUTDIR/NAME.run, so that the files it saves stay out of the source tree; the files INPUTS
# names are copied there first, for a script that opens them by their bare names.

get_filename_component(dir ${SCRIPT} DIRECTORY)
get_filename_component(name ${SCRIPT} NAME_WE)
set(expected_file ${dir}/${name}.out)
if(EXPECTED)
  set(expected_file ${EXPECTED})
endif()
if(NOT EXISTS ${expected_file})
  message(FATAL_ERROR "missing expected output ${expected_file}")
endif()

set(options "")
set(expected_status 0)
file(STRINGS ${SCRIPT} lines)
foreach(line ${lines})
  if(line MATCHES "^// hostsh: (.*)$")
    separate_arguments(options UNIX_COMMAND "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^// exit status: ([0-9]+)$")
    set(expected_status ${CMAKE_MATCH_1})
  elseif(NOT line MATCHES "^//")
    break()
  endif()
endforeach()

set(scratch ${OUTDIR}/${name}.run)
file(REMOVE_RECURSE ${scratch})
file(MAKE_DIRECTORY ${scratch})
foreach(input ${INPUTS})
  file(COPY ${input} DESTINATION ${scratch})
endforeach()
execute_process(COMMAND ${HOSTSH} ${options} ${SCRIPT}
                WORKING_DIRECTORY ${scratch}
                OUTPUT_VARIABLE actual
                ERROR_VARIABLE errors
                RESULT_VARIABLE status)
file(READ ${expected_file} expected)

file(MAKE_DIRECTORY ${OUTDIR})
set(actual_file ${OUTDIR}/${name}.actual)
file(WRITE ${actual_file} "${actual}")

if(NOT actual STREQUAL expected)
  execute_process(COMMAND diff -u ${expected_file} ${actual_file} OUTPUT_VARIABLE difference)
  message(FATAL_ERROR "${name}: output differs from ${expected_file}\n${difference}\nstderr:\n${errors}")
endif()
if(NOT status STREQUAL expected_status)
  message(FATAL_ERROR "${name}: exit status ${status}, expected ${expected_status}\nstderr:\n${errors}")
endif()
