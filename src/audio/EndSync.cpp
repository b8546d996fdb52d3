/*
 * Hands the stream's end to the main thread by queuing kActAdvance at the front of the sink's
 * queue.
 */
#include "audio/EndSync.h"

#include "audio/FadeController.h"

namespace audio {

using namespace core;
using namespace config;

void EndSyncProc(audiolib::Handle, audiolib::Handle, std::uint32_t, void* user) {
  auto* sink = static_cast<FadeActionSink*>(user);
  if (sink == nullptr) return;
  sink->PushFront(kActAdvance, FlexibleParmMap{});
  sink->Wake();
}

audiolib::Handle SetEndSync(audiolib::Handle channel, FadeActionSink* sink) {
  // Channel 0 gets no sync, and 0 comes back.
  if (channel == 0) return 0;
  return audiolib::ChannelSetSync(channel, audiolib::kSyncEnd, 0, &EndSyncProc, sink);
}

}  // namespace audio
