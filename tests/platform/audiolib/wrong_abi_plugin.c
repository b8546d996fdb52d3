/* A plug-in built for another ABI: the loader must refuse it. */
#include "platform/audiolib/PluginAbi.h"

static const QvPluginFormat kFormats[] = {{0x10900, "FLAC", "*.flac", "flac", "flac"}};

__attribute__((visibility("default"))) const QvPluginInfo* qv_plugin_info(uint32_t abi) {
  static const QvPluginInfo info = {QV_PLUGIN_ABI + 1, 1, 1, kFormats};
  (void)abi;
  return &info;
}
