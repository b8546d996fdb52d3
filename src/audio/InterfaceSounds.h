// The short sounds the program plays for remote-control feedback: a beep
// for a jog/shuttle command and two clicks for a switch turned on or off.
// They are ours, synthesised at build time into WAV byte arrays (44.1 kHz,
// 16-bit, mono) by the generator in sounds/, so no resource files ship.
#pragma once

#include <cstddef>
#include <string>

namespace audio {

struct InterfaceSound {
  const char* name;
  const unsigned char* data;
  std::size_t size;
};

extern const InterfaceSound kInterfaceSounds[];
extern const std::size_t kInterfaceSoundCount;

// nullptr for a name that is not built in.
const InterfaceSound* FindInterfaceSound(const std::wstring& name);

}  // namespace audio
