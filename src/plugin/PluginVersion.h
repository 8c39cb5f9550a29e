#pragma once
// The plug-in's identity as it hands it to Maya when it loads.

namespace PluginVersion {

const char* const PLUGIN_VERSION = "1.7.6";
const char* const PLUGIN_VENDOR = "Varnwick";

} // namespace PluginVersion
