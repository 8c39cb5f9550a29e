#pragma once
// For the host's tests: the numbers inside hostTestData values of the loaded test module. The
// module is asked through its exported hostTestDataValues, because a cast in the test program
// itself would need the module's type information.

#include <maya/MFnPluginData.h>
#include <maya/MObject.h>

#include <host/Plugins.h>

#include "TestPluginTypes.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

// The numbers of a hostTestData value; null for anything else or when the module is not loaded.
inline std::vector<double>* testDataValues(MPxData* value)
{
    Dl_info info;
    if (!value || !dladdr(reinterpret_cast<void*>(&host::loadedPlugins), &info))
        return nullptr;
    std::string path = info.dli_fname;
    path = path.substr(0, path.rfind('/')) + "/hostTestPlugin.so";
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!module)
        return nullptr;
    auto access = reinterpret_cast<HostTestDataValues>(dlsym(module, "hostTestDataValues"));
    dlclose(module);
    return access ? access(value) : nullptr;
}

// The numbers of the hostTestData value behind a data object; anything else is a test failure
// (and gives an empty list).
inline std::vector<double>& valuesOf(const MObject& data)
{
    static std::vector<double> none;
    std::vector<double>* values = testDataValues(MFnPluginData(data).data());
    if (!values)
        ADD_FAILURE() << "not a hostTestData value";
    none.clear();
    return values ? *values : none;
}

// A new hostTestData value holding the numbers.
inline MObject makeTestData(const std::vector<double>& values)
{
    MFnPluginData fn;
    MObject data = fn.create(MTypeId(kHostTestDataId));
    if (std::vector<double>* mine = testDataValues(fn.data()))
        *mine = values;
    return data;
}
