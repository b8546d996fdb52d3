/* Enables aac. */
#include "platform/audiolib/PluginAbi.h"

/* Each row has its own id, and *.aac appears in both rows' pattern lists. */
static const QvPluginFormat kFormats[] = {
    {0x10B01, "MPEG-4 AAC", "*.m4a;*.m4b;*.mp4;*.aac", "mov", "aac"},
    {0x10B00, "ADTS AAC", "*.aac;*.adts", "aac", "aac"},
};

/* Exported by name; abi is ignored, and the format count follows the array's size. */
__attribute__((visibility("default"))) const QvPluginInfo* qv_plugin_info(uint32_t abi) {
  static const QvPluginInfo info = {QV_PLUGIN_ABI, 0x02040000u,
                                    sizeof kFormats / sizeof kFormats[0], kFormats};
  (void)abi;
  return &info;
}
