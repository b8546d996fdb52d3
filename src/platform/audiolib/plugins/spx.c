/* Enables spx. */
#include "platform/audiolib/PluginAbi.h"

/* A single row; the count below still comes from the array's size. */
static const QvPluginFormat kFormats[] = {
    {0x10C00, "Speex", "*.spx;*.ogg", "ogg", "speex"},
};

/* Exported for lookup by name, and abi is unused. */
__attribute__((visibility("default"))) const QvPluginInfo* qv_plugin_info(uint32_t abi) {
  static const QvPluginInfo info = {QV_PLUGIN_ABI, 0x02040000u,
                                    sizeof kFormats / sizeof kFormats[0], kFormats};
  (void)abi;
  return &info;
}
