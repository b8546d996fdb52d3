/*
 * Looks up a built-in interface sound by name: the wide name is converted to UTF-8, then each
 * table entry is compared in order.
 */
#include "audio/InterfaceSounds.h"

#include "core/TextCodec.h"

namespace audio {

using namespace core;

const InterfaceSound* FindInterfaceSound(const std::wstring& name) {
  const std::string key = text::WideToUtf8(name);
  for (std::size_t i = 0; i < kInterfaceSoundCount; ++i) {
    if (key == kInterfaceSounds[i].name) return &kInterfaceSounds[i];
  }
  return nullptr;
}

}  // namespace audio
