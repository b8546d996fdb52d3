/* Enables wma. */
#include "platform/audiolib/PluginAbi.h"

/* The first four rows share one id and one pattern list, differing in name or last string; the
   fifth row has its own id. */
static const QvPluginFormat kFormats[] = {
    {0x10300, "Windows Media Audio", "*.wma;*.wmv;*.asf", "asf", "wmav1"},
    {0x10300, "Windows Media Audio", "*.wma;*.wmv;*.asf", "asf", "wmav2"},
    {0x10300, "Windows Media Audio Pro", "*.wma;*.wmv;*.asf", "asf", "wmapro"},
    {0x10300, "Windows Media Audio Lossless", "*.wma;*.wmv;*.asf", "asf", "wmalossless"},
    {0x10301, "MP3 in ASF", "*.wma;*.wmv;*.asf", "asf", "mp3"},
};

/* Returns the same static descriptor for any abi value; its format count, five here, is computed
   from the array. */
__attribute__((visibility("default"))) const QvPluginInfo* qv_plugin_info(uint32_t abi) {
  static const QvPluginInfo info = {QV_PLUGIN_ABI, 0x02040000u,
                                    sizeof kFormats / sizeof kFormats[0], kFormats};
  (void)abi;
  return &info;
}
