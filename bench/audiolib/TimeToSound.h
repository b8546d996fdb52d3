// Time to sound on a real-time device, and its floor.
//
// SoundWatch sits on the engine's output tap: armed for sound, it notes
// the moment the device finished rendering the first block that holds a
// sample above the threshold; armed for silence, the first block that holds
// none, or the device's falling idle. The null device renders nothing while
// no channel plays or slides (what it skips is silence), so after a stop it
// may render no block at all: a device that renders nothing for kIdle after
// the arming and after its last block is silent too.
// LibavFloor is the bare FFmpeg work any player must do: open (no probing
// beyond the header when the header says enough) and decode the first
// frame, or seek and decode up to the target, with no output at all.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "platform/audiolib/Testing.h"

namespace timetosound {

using Clock = std::chrono::steady_clock;

class SoundWatch {
 public:
  enum class Want { Nothing, Sound, Silence };

  SoundWatch() { audiolib::testing::SetOutputTap(&Tap, this); }
  ~SoundWatch() { audiolib::testing::SetOutputTap(nullptr, nullptr); }
  SoundWatch(const SoundWatch&) = delete;
  SoundWatch& operator=(const SoundWatch&) = delete;

  void Arm(Want want) {
    seen_ = false;
    armedAt_ = Clock::now().time_since_epoch().count();
    want_ = want;
  }
  // Whether what was armed was rendered, and when (for callers that wait
  // in an event loop of their own). For silence by idleness, the moment is
  // the later of the arming and the last block.
  bool Seen() const { return seen_.load() || IdleSilence(); }
  Clock::time_point At() const {
    if (!seen_.load() && IdleSilence()) return Stamp(std::max(armedAt_.load(), lastBlock_.load()));
    return Stamp(at_.load());
  }

  // Waits (up to two seconds) for what was armed; the moment it was
  // rendered, or nothing.
  bool Wait(Clock::time_point* at) {
    auto until = Clock::now() + std::chrono::seconds(2);
    while (!Seen() && Clock::now() < until)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    const bool seen = Seen();
    if (seen) *at = At();
    want_ = Want::Nothing;
    return seen;
  }

 private:
  static constexpr float kThreshold = 0.02f;
  // Five periods of a real-time device; one that renders keeps far closer.
  static constexpr auto kIdle = std::chrono::milliseconds(50);

  static Clock::time_point Stamp(Clock::rep r) { return Clock::time_point(Clock::duration(r)); }

  bool IdleSilence() const {
    if (want_.load() != Want::Silence) return false;
    const Clock::rep since = std::max(armedAt_.load(), lastBlock_.load());
    return Clock::now() - Stamp(since) >= kIdle;
  }

  static void Tap(const float* mix, uint32_t frames, void* user) {
    auto* w = static_cast<SoundWatch*>(user);
    w->lastBlock_ = Clock::now().time_since_epoch().count();
    Want want = w->want_.load();
    if (want == Want::Nothing || w->seen_.load()) return;
    bool sound = std::any_of(mix, mix + size_t(frames) * 2,
                             [](float v) { return std::fabs(v) > kThreshold; });
    if (sound != (want == Want::Sound)) return;
    w->at_ = Clock::now().time_since_epoch().count();
    w->seen_ = true;
  }
  std::atomic<Want> want_{Want::Nothing};
  std::atomic<bool> seen_{false};
  std::atomic<Clock::rep> at_{0};
  std::atomic<Clock::rep> armedAt_{0};
  std::atomic<Clock::rep> lastBlock_{0};
};

// One file open in FFmpeg with its audio decoder, as a bare player would
// hold it.
class LibavFloor {
 public:
  ~LibavFloor() { Close(); }

  // Opens the file and decodes its first frame, as a player must: the
  // header read by the demuxer, then (only when the header left the codec,
  // the sample rate or the channel count unknown) avformat_find_stream_info,
  // which decodes ahead to find them. A WAV, a FLAC (STREAMINFO) and an MP3
  // (the first frame header) name all three in the header, so their floor
  // reads no further than the first frame.
  bool OpenToFirstFrame(const std::string& path) {
    Close();
    if (avformat_open_input(&fmt_, path.c_str(), nullptr, nullptr) < 0) return false;
    stream_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream_ < 0 || HeaderIncomplete(fmt_->streams[stream_]->codecpar)) {
      if (avformat_find_stream_info(fmt_, nullptr) < 0) return false;
      stream_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    }
    if (stream_ < 0) return false;
    const AVCodecParameters* par = fmt_->streams[stream_]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) return false;
    dec_ = avcodec_alloc_context3(codec);
    if (avcodec_parameters_to_context(dec_, par) < 0 || avcodec_open2(dec_, codec, nullptr) < 0)
      return false;
    pkt_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    return DecodeUntil(INT64_MIN);
  }

  // Seeks to seconds and decodes until a frame reaches it.
  bool SeekAndDecode(double seconds) {
    const AVStream* st = fmt_->streams[stream_];
    int64_t ts = int64_t(seconds / av_q2d(st->time_base));
    if (av_seek_frame(fmt_, stream_, ts, AVSEEK_FLAG_BACKWARD) < 0) return false;
    avcodec_flush_buffers(dec_);
    return DecodeUntil(ts);
  }

  static bool HeaderIncomplete(const AVCodecParameters* par) {
    return par->codec_id == AV_CODEC_ID_NONE || par->sample_rate <= 0 ||
           par->ch_layout.nb_channels <= 0;
  }

  void Close() {
    av_frame_free(&frame_);
    av_packet_free(&pkt_);
    avcodec_free_context(&dec_);
    avformat_close_input(&fmt_);
  }

 private:
  // Decodes until a frame ends past ts (any frame for INT64_MIN).
  bool DecodeUntil(int64_t ts) {
    while (av_read_frame(fmt_, pkt_) >= 0) {
      bool ours = pkt_->stream_index == stream_;
      if (ours && avcodec_send_packet(dec_, pkt_) < 0) ours = false;
      av_packet_unref(pkt_);
      if (!ours) continue;
      while (avcodec_receive_frame(dec_, frame_) == 0) {
        const AVRational tb = fmt_->streams[stream_]->time_base;
        int64_t end = frame_->pts == AV_NOPTS_VALUE
                          ? INT64_MAX
                          : frame_->pts + av_rescale_q(frame_->nb_samples,
                                                       AVRational{1, frame_->sample_rate}, tb);
        av_frame_unref(frame_);
        if (ts == INT64_MIN || end > ts) return true;
      }
    }
    return false;
  }

  AVFormatContext* fmt_ = nullptr;
  AVCodecContext* dec_ = nullptr;
  AVPacket* pkt_ = nullptr;
  AVFrame* frame_ = nullptr;
  int stream_ = -1;
};

inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Median and maximum of a run of times.
struct Spread {
  double median = 0, max = 0;
  static Spread Of(std::vector<double> v) {
    Spread s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    s.median = v[v.size() / 2];
    s.max = v.back();
    return s;
  }
};

}  // namespace timetosound
