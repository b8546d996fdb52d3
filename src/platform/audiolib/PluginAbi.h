/* The contract between qva and its format plug-ins.
 *
 * A plug-in is a shared object that carries data only: it names the formats
 * it enables, each as a pair of an FFmpeg demuxer and an FFmpeg codec (by
 * their short names) with the channel type that streams of that pair get.
 * Decoding itself always happens in qva, so a plug-in cannot bring code
 * into the decoder, and freeing one never pulls code out from under a
 * playing stream. Kept to plain C so that plug-ins need no C++ runtime. */
#ifndef QVA_PLUGIN_ABI_H
#define QVA_PLUGIN_ABI_H

#include <stdint.h>

#define QV_PLUGIN_ABI 1u
#define QV_PLUGIN_MAX_FORMATS 16u
#define QV_PLUGIN_ENTRY "qv_plugin_info"

typedef struct QvPluginFormat {
  uint32_t ctype;      /* channel type of streams of this pair */
  const char* name;    /* format name for a file dialog, "FLAC" */
  const char* exts;    /* extensions, "*.flac;*.fla" */
  const char* demuxer; /* FFmpeg demuxer short name, "flac" */
  const char* codec;   /* FFmpeg codec name, "flac" */
} QvPluginFormat;

typedef struct QvPluginInfo {
  uint32_t abi; /* QV_PLUGIN_ABI the plug-in was built for */
  uint32_t version;
  uint32_t formatCount; /* 1..QV_PLUGIN_MAX_FORMATS */
  const QvPluginFormat* formats;
} QvPluginInfo;

#ifdef __cplusplus
extern "C" {
#endif
/* Each plug-in exports this. abi is the loader's QV_PLUGIN_ABI. */
typedef const QvPluginInfo* (*QvPluginInfoFn)(uint32_t abi);
#ifdef __cplusplus
}
#endif

#endif
