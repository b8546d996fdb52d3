/* Enables mpc. */
#include "platform/audiolib/PluginAbi.h"

/* Both rows share one id and one pattern list and differ only in their name and last two strings. */
static const QvPluginFormat kFormats[] = {
    {0x10A00, "Musepack", "*.mpc;*.mpp;*.mp+", "mpc", "musepack7"},
    {0x10A00, "Musepack SV8", "*.mpc;*.mpp;*.mp+", "mpc8", "musepack8"},
};

/* abi is ignored; the format count follows the array's size. */
__attribute__((visibility("default"))) const QvPluginInfo* qv_plugin_info(uint32_t abi) {
  static const QvPluginInfo info = {QV_PLUGIN_ABI, 0x02040000u,
                                    sizeof kFormats / sizeof kFormats[0], kFormats};
  (void)abi;
  return &info;
}
