// The end-of-file sync of the playing stream. The engine calls it on its
// sync thread when the file's end is heard; it only hands the advance
// action (kActAdvance) to the front of the action queue and asks the main thread
// to run the queue, never touching a window.
//
// The play routine calls SetEndSync(stream.GetChannel(), &actionSink)
// after each successful open, with the same queue-backed sink the fades
// use; the sink outlives every channel (a freed channel takes its syncs
// with it, and removing a sync waits for a running call).
#pragma once

#include "core/ActionIds.h"
#include "platform/audiolib/AudioLib.h"

namespace audio {

class FadeActionSink;

// user: the FadeActionSink; null does nothing.
void EndSyncProc(audiolib::Handle sync, audiolib::Handle channel, std::uint32_t data, void* user);
// The sync handle, 0 when it could not be set.
audiolib::Handle SetEndSync(audiolib::Handle channel, FadeActionSink* sink);

}  // namespace audio
