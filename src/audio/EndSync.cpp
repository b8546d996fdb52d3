#include "audio/EndSync.h"

#include "audio/FadeController.h"

void EndSyncProc(qva::Handle, qva::Handle, std::uint32_t, void* user) {
  auto* sink = static_cast<FadeActionSink*>(user);
  if (sink == nullptr) return;
  sink->PushFront(kActAdvance, FlexibleParmMap{});
  sink->Wake();
}

qva::Handle SetEndSync(qva::Handle channel, FadeActionSink* sink) {
  if (channel == 0) return 0;
  return qva::ChannelSetSync(channel, qva::kSyncEnd, 0, &EndSyncProc, sink);
}
