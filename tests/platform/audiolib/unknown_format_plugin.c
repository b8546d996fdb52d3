/* A plug-in naming a demuxer FFmpeg does not have: the library must leave
 * its format out. */
#include "platform/audiolib/PluginAbi.h"

static const QvPluginFormat kFormats[] = {
    {0x10900, "Nothing", "*.nothing", "no_such_demuxer", "flac"}};

__attribute__((visibility("default"))) const QvPluginInfo* qv_plugin_info(uint32_t abi) {
  static const QvPluginInfo info = {QV_PLUGIN_ABI, 1, 1, kFormats};
  (void)abi;
  return &info;
}
