/* Enables flac. */
#include "platform/audiolib/PluginAbi.h"

/* Two rows with distinct ids; *.ogg is also listed in the spx table. */
static const QvPluginFormat kFormats[] = {
    {0x10900, "FLAC", "*.flac;*.fla", "flac", "flac"},
    {0x10901, "Ogg FLAC", "*.oga;*.ogg", "ogg", "flac"},
};

/* Returns a pointer to one function-local static whatever abi says; it stays valid for the
   process's lifetime. */
__attribute__((visibility("default"))) const QvPluginInfo* qv_plugin_info(uint32_t abi) {
  static const QvPluginInfo info = {QV_PLUGIN_ABI, 0x02040000u,
                                    sizeof kFormats / sizeof kFormats[0], kFormats};
  (void)abi;
  return &info;
}
