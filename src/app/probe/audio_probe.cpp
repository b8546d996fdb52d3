// Opens the default output device through our engine and frees it again.
// Exit status 0 when it opened, 1 (with the engine's error code on standard
// error) when it did not.
#include <cstdio>

#include "platform/audiolib/AudioLib.h"

int main() {
  if (!audiolib::Init(-1, 0, 0, nullptr)) {
    std::fprintf(stderr, "quorvel-audio-probe: the default sound device did not open (error %d)\n",
                 audiolib::ErrorGetCode());
    return 1;
  }
  audiolib::Free();
  return 0;
}
