#include "platform/audiolib/FfmpegSource.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>

#include "platform/audiolib/Formats.h"
#include "platform/audiolib/Internal.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

namespace audiolib::detail {
namespace {

constexpr int kIoBufferSize = 64 * 1024;
constexpr int kMinProbeScore = AVPROBE_SCORE_RETRY;  // 25 of 100
constexpr int kProbeMax = 1 << 20;
// Consecutive read or decode failures after which a stream ends; corrupt
// input must end playback, never keep the decoder spinning.
constexpr int kMaxFailures = 32;
// Packets read while looking for the first decodable frame at open.
constexpr int kMaxOpenPackets = 256;
// Decoder threads of a decode-only stream. Such a stream is read straight
// through as fast as it decodes (the waveform scan), and a codec with frame
// threads (FLAC, ALAC, WavPack) decodes several frames at once; a played
// stream keeps one thread, as it only needs real time.
#if defined(__SANITIZE_THREAD__)
// Under ThreadSanitizer: Debian's libavcodec is not instrumented, so its frame
// threads' hand-over of frames (through its own atomics) shows up as races on
// every frame they free or we read. One thread keeps the check meaningful.
constexpr unsigned kMaxDecodeThreads = 1;
#else
constexpr unsigned kMaxDecodeThreads = 4;
#endif
// Codec frames decoded ahead of a seek target in lossy formats.
constexpr int64_t kPrerollFrames = 10;
// How much of a 16-bit PCM stream FFmpeg may scan for compressed audio
// mislabelled as PCM. Its default scans the first 128 KiB at every doubling
// size with every demuxer's probe (about 10 ms of a WAV's open); the head
// of the data tells as well.
constexpr int64_t kPcmCodecProbeBytes = 32 * 1024;

// FFmpeg probes the data of 16-bit PCM streams (WAV, Wave64) for other
// codecs while it reads stream information; that probe ends once the
// packets read reach the context's probe size.
void LimitPcmCodecProbe(AVFormatContext& fmt) {
  for (unsigned i = 0; i < fmt.nb_streams; ++i) {
    if (fmt.streams[i]->codecpar->codec_id == AV_CODEC_ID_PCM_S16LE) {
      fmt.probesize = std::min(fmt.probesize, kPcmCodecProbeBytes);
      return;
    }
  }
}

// What the head of an MPEG audio file tells: a Xing or VBRI header marks a
// variable bit rate ("Info" is LAME's mark of a constant one); the frame
// count and LAME's encoder delay and padding give the exact length.
struct MpegInfo {
  bool vbr = false;
  uint64_t frames = 0;  // 0: not given
  uint32_t samplesPerFrame = 0;
  int64_t delay = -1, padding = -1;  // -1: no LAME tag
};

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Bytes of the ID3v2 tag at p (with its footer), 0 when there is none.
uint64_t Id3v2Size(const uint8_t* p, size_t n) {
  if (n < 10 || std::memcmp(p, "ID3", 3) != 0) return 0;
  uint64_t size = 10 + ((uint64_t(p[6] & 0x7F) << 21) | (uint64_t(p[7] & 0x7F) << 14) |
                        (uint64_t(p[8] & 0x7F) << 7) | uint64_t(p[9] & 0x7F));
  if (p[5] & 0x10) size += 10;
  return size;
}

MpegInfo ParseMpegHead(const uint8_t* p, size_t n) {
  MpegInfo info;
  uint64_t tag = Id3v2Size(p, n);
  size_t i = tag < n ? size_t(tag) : n;
  for (; i + 4 <= n; ++i) {
    if (p[i] != 0xFF || (p[i + 1] & 0xE0) != 0xE0) continue;
    int version = (p[i + 1] >> 3) & 3;  // 3 = MPEG-1
    int layer = (p[i + 1] >> 1) & 3;    // 1 = layer III
    int bitrate = p[i + 2] >> 4;
    int srate = (p[i + 2] >> 2) & 3;
    if (version == 1 || layer == 0 || bitrate == 15 || srate == 3) continue;
    info.samplesPerFrame = layer == 3 ? 384 : (layer == 1 && version != 3) ? 576 : 1152;
    bool mono = (p[i + 3] >> 6) == 3;
    size_t side = version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    size_t x = i + 4 + side;
    bool xing = x + 8 <= n && std::memcmp(p + x, "Xing", 4) == 0;
    bool infoTag = x + 8 <= n && std::memcmp(p + x, "Info", 4) == 0;
    if (xing || infoTag) {
      info.vbr = xing;
      uint32_t flags = BigEndian32(p + x + 4);
      size_t at = x + 8;
      if ((flags & 1) && at + 4 <= n) {
        info.frames = BigEndian32(p + at);
        at += 4;
      }
      if (flags & 2) at += 4;
      if (flags & 4) at += 100;
      if (flags & 8) at += 4;
      // The same tag, written by FFmpeg's muxer, names its own encoder.
      auto tagged = [&](const char* name) { return std::memcmp(p + at, name, 4) == 0; };
      if (at + 24 <= n && (tagged("LAME") || tagged("Lavf") || tagged("Lavc"))) {
        const uint8_t* d = p + at + 21;
        info.delay = int64_t(d[0]) << 4 | d[1] >> 4;
        info.padding = int64_t(d[1] & 0x0F) << 8 | d[2];
      }
    } else if (i + 54 <= n && std::memcmp(p + i + 36, "VBRI", 4) == 0) {
      info.vbr = true;
      info.frames = BigEndian32(p + i + 36 + 14);
    }
    return info;
  }
  return info;
}

class FfmpegSource final : public Source {
 public:
  FfmpegSource(const FileProcs& procs, void* user) : procs_(procs), user_(user) {}
  ~FfmpegSource() override {
    av_frame_free(&frame_);
    av_packet_free(&pkt_);
    avcodec_free_context(&dec_);
    if (fmt_) avformat_close_input(&fmt_);
    if (io_) {
      av_freep(&io_->buffer);
      avio_context_free(&io_);
    }
  }

  bool Open(uint32_t flags, int* error, Handle* plugin);

  size_t Read(float* out, size_t frames) override;
  bool Seek(uint64_t frame) override;
  uint64_t LengthFrames() const override { return length_; }
  void SetLengthFrames(uint64_t n) override { length_ = n; }
  uint32_t Rate() const override { return rate_; }
  uint32_t Channels() const override { return chans_; }
  uint32_t Type() const override { return ctype_; }
  uint32_t OrigRes() const override { return origres_; }
  float Vbr() const override { return vbr_; }
  uint64_t FilePosition(uint32_t mode) const override {
    if (mode == kFilePosSize) return fileSize_;
    if (mode == kFilePosCurrent) return filePos_;
    return kInvalidPos;
  }
  const WaveFormat* WaveFormatTag() const override {
    return hasWaveFormat_ ? &waveFormat_ : nullptr;
  }

 private:
  static int ReadPacket(void* opaque, uint8_t* buf, int size);
  static int64_t SeekPacket(void* opaque, int64_t offset, int whence);

  // The steps of Open.
  struct CodecKind {
    bool lossy = false;
    bool pcm = false;
    int pcmBits = 0;
  };
  static CodecKind KindOf(const AVCodecParameters& par);
  bool OpenDemuxer(int* error, Handle* plugin);
  bool SetUpDecoder();
  bool DecodeFirstFrame(int* error, int* firstFrameSamples);
  void SetResolution(const CodecKind& kind);
  MpegInfo SetContainerTraits(const std::vector<uint8_t>& head);
  void SetSeekTraits(const CodecKind& kind, int firstFrameSamples);
  void SetLength(const CodecKind& kind, const MpegInfo& mpeg);

  bool ReadHead(std::vector<uint8_t>& head);
  bool OpenDecoder();
  bool SeekBlocks(uint64_t frame);
  bool ReceiveNext();
  void Append(const AVFrame* f);
  int64_t FramePts(const AVFrame* f) const;
  bool SeekToStart();
  bool ResetDecoder();
  bool SettleAt(int64_t cur, int64_t target, uint64_t frame, bool restamp);
  void Prescan();

  FileProcs procs_;
  void* user_;
  AVIOContext* io_ = nullptr;
  AVFormatContext* fmt_ = nullptr;
  AVCodecContext* dec_ = nullptr;
  AVPacket* pkt_ = nullptr;
  AVFrame* frame_ = nullptr;
  const AVCodec* codec_ = nullptr;
  std::string decoders_;
  bool decodeOnly_ = false;
  int stream_ = -1;
  AVRational tb_{1, 1};

  uint32_t rate_ = 0, chans_ = 0, ctype_ = 0, origres_ = 0;
  float vbr_ = 0;
  uint64_t length_ = kUnknownFrames;
  uint64_t fileSize_ = 0;
  uint64_t filePos_ = 0;
  bool ioFailed_ = false;
  int64_t preroll_ = 0;
  int64_t origin_ = 0;  // timestamp (in samples) of the first sample
  // Frames of this size from origin_ on, where a frame's duration is no
  // whole number of time-base ticks (raw AC-3 counts 1/90000 s, ASF
  // milliseconds) and timestamps drift: they are snapped to that grid.
  int64_t snapFrames_ = 0;
  int64_t startTs_ = 0;
  int64_t dataStart_ = -1;  // file offset of the first packet
  // The first packet's timestamp: before startTs_ where the stream begins
  // with samples its decoder drops (an encoder delay in an edit list).
  int64_t firstPacketTs_ = AV_NOPTS_VALUE;
  // The demuxer stamps the first packet after a seek from the end of its
  // page (Ogg): the next page's stamp is trusted over it.
  bool restampAfterSeek_ = false;
  // The header's length is the exact sample count (Ogg's last granule):
  // after a seek, where the demuxer can miss the last packet's trim,
  // decoding ends there. A straight decode is left as it comes.
  bool endsAtLength_ = false;
  bool seeked_ = false;
  // Fixed blocks that decode alone: frames in each, and its bytes.
  uint64_t samplesPerBlock_ = 0;
  uint64_t blockAlign_ = 0;

  std::vector<float> pending_;
  size_t pendingPos_ = 0;  // in floats
  uint64_t next_ = 0;      // frame index of pending_[pendingPos_]
  bool eof_ = false;
  bool flushed_ = false;
  int failures_ = 0;

  WaveFormat waveFormat_{};
  bool hasWaveFormat_ = false;
};

int FfmpegSource::ReadPacket(void* opaque, uint8_t* buf, int size) {
  auto* self = static_cast<FfmpegSource*>(opaque);
  if (self->ioFailed_) return AVERROR(EIO);
  uint32_t n = self->procs_.read(buf, uint32_t(size), self->user_);
  if (n == kDataFailed) {
    // A failing medium stays failed for this stream: retrying would only
    // turn one error into a stream of them.
    self->ioFailed_ = true;
    return AVERROR(EIO);
  }
  if (n == 0) return AVERROR_EOF;
  n = std::min<uint32_t>(n, uint32_t(size));
  self->filePos_ += n;
  return int(n);
}

int64_t FfmpegSource::SeekPacket(void* opaque, int64_t offset, int whence) {
  auto* self = static_cast<FfmpegSource*>(opaque);
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return int64_t(self->fileSize_);
  int64_t target = offset;
  if (whence == SEEK_CUR) target = int64_t(self->filePos_) + offset;
  if (whence == SEEK_END) target = int64_t(self->fileSize_) + offset;
  if (target < 0 || self->ioFailed_) return -1;
  if (!self->procs_.seek(uint64_t(target), self->user_)) return -1;
  self->filePos_ = uint64_t(target);
  return target;
}

// Nested opens (references to other files inside a container) never reach
// the file system or a network protocol: a stream is the procedures' bytes
// and nothing else.
int DenyIoOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

bool FfmpegSource::Open(uint32_t flags, int* error, Handle* plugin) {
  *error = kErrFormat;
  fileSize_ = procs_.length(user_);
  if (fileSize_ == 0) return false;

  // The MPEG VBR header is read from the head before FFmpeg takes over the
  // file position.
  std::vector<uint8_t> head;
  if (!ReadHead(head)) {
    *error = kErrFileOpen;
    return false;
  }
  if (!OpenDemuxer(error, plugin)) return false;
  decodeOnly_ = (flags & kDecode) != 0;
  if (!SetUpDecoder()) return false;
  int firstFrameSamples = 0;
  if (!DecodeFirstFrame(error, &firstFrameSamples)) return false;

  const CodecKind kind = KindOf(*fmt_->streams[stream_]->codecpar);
  SetResolution(kind);
  const MpegInfo mpeg = SetContainerTraits(head);
  SetSeekTraits(kind, firstFrameSamples);
  SetLength(kind, mpeg);
  if ((flags & kPrescan) && !kind.pcm) Prescan();
  *error = kOk;
  return true;
}

// Probes the format, which must be a confident match of an enabled
// demuxer, opens it over our procedures and picks the audio stream of an
// enabled format pair.
bool FfmpegSource::OpenDemuxer(int* error, Handle* plugin) {
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  io_ = avio_alloc_context(buffer, kIoBufferSize, 0, this, &ReadPacket, nullptr, &SeekPacket);
  if (!io_) {
    av_free(buffer);
    *error = kErrMemory;
    return false;
  }
  io_->seekable = AVIO_SEEKABLE_NORMAL;

  Gate gate = CurrentGate();
  const AVInputFormat* ifmt = nullptr;
  int score = av_probe_input_buffer2(io_, &ifmt, "", nullptr, 0, kProbeMax);
  // A weak guess decodes random bytes as noise: only a confident match of
  // an enabled demuxer goes on.
  if (score < kMinProbeScore || !ifmt ||
      av_match_list(ifmt->name, gate.demuxers.c_str(), ',') <= 0) {
    return false;
  }
  decoders_ = DecoderWhitelist(gate, ifmt->name);
  if (decoders_.empty()) return false;

  fmt_ = avformat_alloc_context();
  if (!fmt_) return false;
  fmt_->pb = io_;
  fmt_->flags |= AVFMT_FLAG_CUSTOM_IO;
  fmt_->format_whitelist = av_strdup(gate.demuxers.c_str());
  fmt_->codec_whitelist = av_strdup(decoders_.c_str());
  fmt_->protocol_whitelist = av_strdup("");
  fmt_->io_open = &DenyIoOpen;
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "usetoc", "0", 0);  // MPEG seeks by index, not by the guessing TOC
  int r = avformat_open_input(&fmt_, "", ifmt, &opts);
  av_dict_free(&opts);
  if (r < 0) {
    SetFfmpegErrorText(r);
    fmt_ = nullptr;  // freed by avformat_open_input
    *error = ioFailed_ ? kErrFileOpen : kErrFormat;
    return false;
  }
  LimitPcmCodecProbe(*fmt_);
  if (int e = avformat_find_stream_info(fmt_, nullptr); e < 0) {
    SetFfmpegErrorText(e);
    return false;
  }
  stream_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (stream_ < 0) return false;
  for (unsigned i = 0; i < fmt_->nb_streams; ++i) {
    if (int(i) != stream_) fmt_->streams[i]->discard = AVDISCARD_ALL;
  }
  const FormatPair* pair =
      MatchPair(gate, fmt_->iformat->name, *fmt_->streams[stream_]->codecpar, &ctype_);
  if (!pair) return false;
  *plugin = pair->plugin;
  return true;
}

// Opens an enabled decoder of the stream's codec; the header's rate and
// channels stand until the first frame tells otherwise.
bool FfmpegSource::SetUpDecoder() {
  const AVStream* st = fmt_->streams[stream_];
  const AVCodecParameters& par = *st->codecpar;
  void* it = nullptr;
  while (const AVCodec* c = av_codec_iterate(&it)) {
    if (c->id == par.codec_id && av_codec_is_decoder(c) &&
        av_match_list(c->name, decoders_.c_str(), ',') > 0) {
      codec_ = c;
      break;
    }
  }
  if (!codec_) return false;
  if (!OpenDecoder()) return false;
  pkt_ = av_packet_alloc();
  frame_ = av_frame_alloc();
  if (!pkt_ || !frame_) return false;

  tb_ = st->time_base;
  rate_ = uint32_t(dec_->sample_rate > 0 ? dec_->sample_rate : par.sample_rate);
  chans_ = uint32_t(dec_->ch_layout.nb_channels > 0 ? dec_->ch_layout.nb_channels
                                                    : par.ch_layout.nb_channels);
  if (rate_ == 0 || rate_ > kMaxRate || chans_ == 0 || chans_ > 64) return false;
  startTs_ = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  return true;
}

// One frame must decode before a handle exists. It sets where the stream's
// samples start and is kept as the first to read.
bool FfmpegSource::DecodeFirstFrame(int* error, int* firstFrameSamples) {
  int packets = 0;
  bool gotFrame = false;
  while (packets++ < kMaxOpenPackets) {
    if (!ReceiveNext()) break;
    if (frame_->nb_samples > 0) {
      gotFrame = true;
      break;
    }
    av_frame_unref(frame_);
  }
  if (!gotFrame) {
    *error = ioFailed_ ? kErrFileOpen : kErrFormat;
    return false;
  }
  // The decoder may settle on other values than the header's.
  if (frame_->sample_rate > 0) rate_ = uint32_t(frame_->sample_rate);
  if (frame_->ch_layout.nb_channels > 0) chans_ = uint32_t(frame_->ch_layout.nb_channels);
  if (rate_ > kMaxRate || chans_ > 64) return false;
  const AVCodecParameters& par = *fmt_->streams[stream_]->codecpar;
  int64_t pts = FramePts(frame_);
  origin_ = pts != AV_NOPTS_VALUE ? pts : av_rescale_q(startTs_, tb_, AVRational{1, int(rate_)});
  int64_t fixedFrame = par.frame_size > 0 ? par.frame_size : frame_->nb_samples;
  if (fixedFrame > 0 && (fixedFrame * tb_.den) % (int64_t(rate_) * tb_.num) != 0) {
    snapFrames_ = fixedFrame;
  }
  *firstFrameSamples = frame_->nb_samples;
  Append(frame_);
  av_frame_unref(frame_);
  return true;
}

FfmpegSource::CodecKind FfmpegSource::KindOf(const AVCodecParameters& par) {
  CodecKind kind;
  const AVCodecDescriptor* desc = avcodec_descriptor_get(par.codec_id);
  // Codecs that can be both (WavPack) count as lossless.
  kind.lossy =
      desc && (desc->props & AV_CODEC_PROP_LOSSY) && !(desc->props & AV_CODEC_PROP_LOSSLESS);
  kind.pcmBits = av_get_exact_bits_per_sample(par.codec_id);
  kind.pcm = desc && std::strncmp(desc->name, "pcm_", 4) == 0 && kind.pcmBits > 0;
  return kind;
}

// The original resolution of a lossless stream (0 for lossy ones).
void FfmpegSource::SetResolution(const CodecKind& kind) {
  if (kind.lossy) return;
  const AVCodecParameters& par = *fmt_->streams[stream_]->codecpar;
  if (kind.pcm) {
    origres_ = uint32_t(kind.pcmBits);
  } else if (dec_->bits_per_raw_sample > 0) {
    origres_ = uint32_t(dec_->bits_per_raw_sample);
  } else if (par.bits_per_raw_sample > 0) {
    origres_ = uint32_t(par.bits_per_raw_sample);
  } else {
    // Lossless decoders that do not say otherwise hand out their
    // source's own sample size.
    origres_ = uint32_t(av_get_bytes_per_sample(dec_->sample_fmt) * 8);
  }
}

// What the container tells: an MPEG head's VBR and length header, Ogg's
// variable rate and page stamps, a WAV's format tag.
MpegInfo FfmpegSource::SetContainerTraits(const std::vector<uint8_t>& head) {
  const AVCodecParameters& par = *fmt_->streams[stream_]->codecpar;
  std::string demuxer = fmt_->iformat->name;
  MpegInfo mpeg;
  if (demuxer == "mp3") {
    mpeg = ParseMpegHead(head.data(), head.size());
    vbr_ = mpeg.vbr ? 1.0f : 0.0f;
  }
  if (demuxer == "ogg") {
    vbr_ = 1.0f;
    restampAfterSeek_ = true;
  }

  if (av_match_list(fmt_->iformat->name, "wav", ',') > 0) {
    hasWaveFormat_ = true;
    waveFormat_.formatTag = uint16_t(par.codec_tag);
    waveFormat_.channels = uint16_t(chans_);
    waveFormat_.samplesPerSec = rate_;
    waveFormat_.avgBytesPerSec = uint32_t(par.bit_rate / 8);
    waveFormat_.blockAlign = uint16_t(par.block_align);
    waveFormat_.bitsPerSample = uint16_t(par.bits_per_coded_sample);
    waveFormat_.cbSize = 0;
  }
  return mpeg;
}

// How a seek lands: the pre-roll a lossy decoder needs, and the fixed
// blocks of ADPCM in WAV.
void FfmpegSource::SetSeekTraits(const CodecKind& kind, int firstFrameSamples) {
  const AVStream* st = fmt_->streams[stream_];
  const AVCodecParameters& par = *st->codecpar;
  // Seeking back this far before a target lets a lossy decoder settle
  // (bit reservoir, overlap) before the samples that are kept. An MPEG
  // frame may take its bits from several before it, the more the smaller
  // frames are: ten frames cover the reservoir at any bit rate.
  const int64_t codecFrame = std::max<int64_t>(par.frame_size, firstFrameSamples);
  preroll_ = kind.lossy ? std::max<int64_t>({4096, int64_t(par.seek_preroll) + 2 * codecFrame,
                                             kPrerollFrames * codecFrame})
                        : 0;
  // Far enough back to cross a page boundary, where the true stamp is.
  if (restampAfterSeek_) preroll_ = std::max<int64_t>(preroll_, rate_);
  if (std::strcmp(fmt_->iformat->name, "wav") == 0 && !kind.pcm && par.block_align > 0 &&
      std::strncmp(codec_->name, "adpcm_", 6) == 0) {
    int perBlock = av_get_audio_frame_duration2(st->codecpar, par.block_align);
    if (perBlock > 0) {
      samplesPerBlock_ = uint64_t(perBlock);
      blockAlign_ = uint64_t(par.block_align);
    }
  }
}

// The length in frames, from the most exact source at hand.
void FfmpegSource::SetLength(const CodecKind& kind, const MpegInfo& mpeg) {
  const AVStream* st = fmt_->streams[stream_];
  const AVCodecParameters& par = *st->codecpar;
  if (kind.pcm && par.block_align > 0) {
    // Never trust a header's data size: a file that claims 4 GiB in 1 KiB
    // is as long as its bytes.
    uint64_t dataStart = dataStart_ > 0 ? uint64_t(dataStart_) : 0;
    uint64_t bytes = fileSize_ > dataStart ? fileSize_ - dataStart : 0;
    length_ = bytes / uint64_t(par.block_align);
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
      uint64_t claimed = uint64_t(av_rescale_q(st->duration, tb_, AVRational{1, int(rate_)}));
      length_ = std::min(length_, claimed);
    }
  } else if (mpeg.frames && mpeg.delay >= 0) {
    // LAME's tag: the decoder drops the encoder delay and the padding.
    int64_t total = int64_t(mpeg.frames) * mpeg.samplesPerFrame - mpeg.delay - mpeg.padding;
    length_ = uint64_t(std::max<int64_t>(0, total));
  } else if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
    length_ = uint64_t(av_rescale_q(st->duration, tb_, AVRational{1, int(rate_)}));
  } else if (fmt_->duration != AV_NOPTS_VALUE && fmt_->duration > 0) {
    length_ = uint64_t(av_rescale(fmt_->duration, rate_, AV_TIME_BASE));
  }
  if (restampAfterSeek_ && st->duration != AV_NOPTS_VALUE && st->duration > 0) {
    // The last granule counts from the stream's start, which can be before
    // its first decoded sample.
    int64_t end = av_rescale_q(startTs_ + st->duration, tb_, AVRational{1, int(rate_)});
    length_ = uint64_t(std::max<int64_t>(0, end - origin_));
    endsAtLength_ = true;
  }
}

// A fresh decoder: the state it starts in (an encoder delay still to
// drop, no history) is the same at every seek as at the stream's start.
bool FfmpegSource::OpenDecoder() {
  avcodec_free_context(&dec_);
  const AVStream* st = fmt_->streams[stream_];
  dec_ = avcodec_alloc_context3(codec_);
  if (!dec_ || avcodec_parameters_to_context(dec_, st->codecpar) < 0) return false;
  if (decodeOnly_) {
    dec_->thread_count =
        int(std::clamp(std::thread::hardware_concurrency(), 1u, kMaxDecodeThreads));
    dec_->thread_type = FF_THREAD_FRAME;
  } else {
    dec_->thread_count = 1;
  }
  dec_->pkt_timebase = st->time_base;
  dec_->codec_whitelist = av_strdup(decoders_.c_str());
  // Decoders that fill silent bands with noise (AC-3) draw it from the
  // frame's own bits rather than from a generator running since the open,
  // so a frame decodes the same after a seek as in a straight decode.
  AVDictionary* opts = nullptr;
  void* privClass = const_cast<AVClass**>(&codec_->priv_class);
  if (codec_->priv_class &&
      av_opt_find(privClass, "cons_noisegen", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ)) {
    av_dict_set(&opts, "cons_noisegen", "1", 0);
  }
  const int opened = avcodec_open2(dec_, codec_, &opts);
  av_dict_free(&opts);
  if (opened < 0) SetFfmpegErrorText(opened);
  return opened >= 0;
}

// The first 64 KiB of audio: past an ID3v2 tag, whose pictures can be
// megabytes, to where an MPEG stream's first frame (and its VBR header) is.
bool FfmpegSource::ReadHead(std::vector<uint8_t>& head) {
  constexpr uint64_t kHeadBytes = 64 * 1024;
  head.resize(size_t(std::min<uint64_t>(fileSize_, kHeadBytes)));
  uint32_t got = procs_.read(head.data(), uint32_t(head.size()), user_);
  if (got == kDataFailed) return false;
  head.resize(got);
  uint64_t tagEnd = Id3v2Size(head.data(), head.size());
  if (tagEnd + 4 > head.size() && tagEnd < fileSize_) {
    head.resize(size_t(std::min<uint64_t>(fileSize_ - tagEnd, kHeadBytes)));
    if (!procs_.seek(tagEnd, user_)) return false;
    got = procs_.read(head.data(), uint32_t(head.size()), user_);
    if (got == kDataFailed) return false;
    head.resize(got);
  }
  return procs_.seek(0, user_);
}

void FfmpegSource::Prescan() {
  // The one length every format agrees with is the count of what decodes:
  // the stream is decoded through once (which also leaves the demuxer's
  // index covering the whole file). If that fails early, the header's
  // length stays.
  std::vector<float> scratch(size_t(4096) * chans_);
  uint64_t frames = 0;
  while (size_t n = Read(scratch.data(), 4096)) frames += n;
  if (!ioFailed_) length_ = frames;
  next_ = ~uint64_t{0};  // force a real seek
  Seek(0);
}

int64_t FfmpegSource::FramePts(const AVFrame* f) const {
  int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
  if (ts == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
  int64_t samples = av_rescale_q(ts, tb_, AVRational{1, int(rate_)});
  if (snapFrames_ > 0) {
    int64_t k = (samples - origin_ + snapFrames_ / 2);
    k = (k >= 0 ? k : k - snapFrames_ + 1) / snapFrames_;
    samples = origin_ + k * snapFrames_;
  }
  return samples;
}

bool FfmpegSource::ReceiveNext() {
  for (;;) {
    int r = avcodec_receive_frame(dec_, frame_);
    if (r == 0) {
      failures_ = 0;
      return true;
    }
    if (r == AVERROR_EOF) return false;
    if (r != AVERROR(EAGAIN)) {
      if (++failures_ > kMaxFailures) return false;
      continue;
    }
    if (flushed_) return false;
    r = av_read_frame(fmt_, pkt_);
    if (r < 0) {
      if (r == AVERROR_EOF || ioFailed_ || ++failures_ > kMaxFailures || avio_feof(io_)) {
        avcodec_send_packet(dec_, nullptr);
        flushed_ = true;
      }
      continue;
    }
    if (pkt_->stream_index != stream_) {
      av_packet_unref(pkt_);
      continue;
    }
    if (dataStart_ < 0 && pkt_->pos >= 0) dataStart_ = pkt_->pos;
    if (firstPacketTs_ == AV_NOPTS_VALUE) {
      firstPacketTs_ = pkt_->pts != AV_NOPTS_VALUE ? pkt_->pts : pkt_->dts;
    }
    r = avcodec_send_packet(dec_, pkt_);
    av_packet_unref(pkt_);
    if (r < 0 && r != AVERROR(EAGAIN) && ++failures_ > kMaxFailures) {
      avcodec_send_packet(dec_, nullptr);
      flushed_ = true;
    }
  }
}

template <typename T>
static float ToFloat(T v);
template <>
float ToFloat(uint8_t v) {
  return float(int(v) - 128) * (1.0f / 128.0f);
}
template <>
float ToFloat(int16_t v) {
  return float(v) * (1.0f / 32768.0f);
}
template <>
float ToFloat(int32_t v) {
  return float(double(v) * (1.0 / 2147483648.0));
}
template <>
float ToFloat(int64_t v) {
  return float(double(v) * (1.0 / 9223372036854775808.0));
}
template <>
float ToFloat(float v) {
  return v;
}
template <>
float ToFloat(double v) {
  return float(v);
}

template <typename T>
static void Convert(const AVFrame* f, float* out, uint32_t chans, bool planar) {
  int n = f->nb_samples;
  uint32_t fc = uint32_t(f->ch_layout.nb_channels);
  uint32_t c = std::min(fc, chans);
  if (!planar && fc == chans) {
    // The usual case: one flat run the compiler can vectorise.
    const T* src = reinterpret_cast<const T*>(f->extended_data[0]);
    const size_t total = size_t(n) * chans;
    for (size_t i = 0; i < total; ++i) out[i] = ToFloat<T>(src[i]);
    return;
  }
  if (planar) {
    for (uint32_t ch = 0; ch < c; ++ch) {
      const T* src = reinterpret_cast<const T*>(f->extended_data[ch]);
      for (int i = 0; i < n; ++i) out[size_t(i) * chans + ch] = ToFloat<T>(src[i]);
    }
  } else {
    const T* src = reinterpret_cast<const T*>(f->extended_data[0]);
    for (int i = 0; i < n; ++i) {
      for (uint32_t ch = 0; ch < c; ++ch)
        out[size_t(i) * chans + ch] = ToFloat<T>(src[size_t(i) * fc + ch]);
    }
  }
}

void FfmpegSource::Append(const AVFrame* f) {
  if (pendingPos_ > 0) {
    pending_.erase(pending_.begin(), pending_.begin() + long(pendingPos_));
    pendingPos_ = 0;
  }
  size_t base = pending_.size();
  // A channel count that changes mid-stream keeps the stream's own count:
  // missing channels are silent, extra ones dropped.
  pending_.resize(base + size_t(f->nb_samples) * chans_, 0.0f);
  float* out = pending_.data() + base;
  switch (AVSampleFormat(f->format)) {
    case AV_SAMPLE_FMT_U8:
      Convert<uint8_t>(f, out, chans_, false);
      break;
    case AV_SAMPLE_FMT_U8P:
      Convert<uint8_t>(f, out, chans_, true);
      break;
    case AV_SAMPLE_FMT_S16:
      Convert<int16_t>(f, out, chans_, false);
      break;
    case AV_SAMPLE_FMT_S16P:
      Convert<int16_t>(f, out, chans_, true);
      break;
    case AV_SAMPLE_FMT_S32:
      Convert<int32_t>(f, out, chans_, false);
      break;
    case AV_SAMPLE_FMT_S32P:
      Convert<int32_t>(f, out, chans_, true);
      break;
    case AV_SAMPLE_FMT_S64:
      Convert<int64_t>(f, out, chans_, false);
      break;
    case AV_SAMPLE_FMT_S64P:
      Convert<int64_t>(f, out, chans_, true);
      break;
    case AV_SAMPLE_FMT_FLT:
      Convert<float>(f, out, chans_, false);
      break;
    case AV_SAMPLE_FMT_FLTP:
      Convert<float>(f, out, chans_, true);
      break;
    case AV_SAMPLE_FMT_DBL:
      Convert<double>(f, out, chans_, false);
      break;
    case AV_SAMPLE_FMT_DBLP:
      Convert<double>(f, out, chans_, true);
      break;
    default:
      break;
  }
}

size_t FfmpegSource::Read(float* out, size_t frames) {
  if (endsAtLength_ && seeked_ && length_ != kUnknownFrames) {
    frames = size_t(std::min<uint64_t>(frames, length_ > next_ ? length_ - next_ : 0));
  }
  size_t done = 0;
  while (done < frames) {
    size_t avail = (pending_.size() - pendingPos_) / chans_;
    if (avail == 0) {
      if (eof_) break;
      pending_.clear();
      pendingPos_ = 0;
      if (!ReceiveNext()) {
        eof_ = true;
        break;
      }
      Append(frame_);
      av_frame_unref(frame_);
      continue;
    }
    size_t k = std::min(avail, frames - done);
    std::memcpy(out + done * chans_, pending_.data() + pendingPos_, k * chans_ * sizeof(float));
    pendingPos_ += k * chans_;
    done += k;
    next_ += k;
  }
  return done;
}

bool FfmpegSource::ResetDecoder() {
  pending_.clear();
  pendingPos_ = 0;
  eof_ = false;
  flushed_ = false;
  failures_ = 0;
  return OpenDecoder();
}

bool FfmpegSource::SeekToStart() {
  // To the very first packet, so the decoder meets what it met at open.
  int64_t first = startTs_;
  if (firstPacketTs_ != AV_NOPTS_VALUE) first = std::min(first, firstPacketTs_);
  if (avformat_seek_file(fmt_, stream_, INT64_MIN, first, first, 0) >= 0) return true;
  if (av_seek_frame(fmt_, stream_, first, AVSEEK_FLAG_BACKWARD) >= 0) return true;
  return av_seek_frame(fmt_, stream_, INT64_MIN, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) >= 0;
}

bool FfmpegSource::Seek(uint64_t frame) {
  if (length_ != kUnknownFrames && frame > length_) return false;
  if (ioFailed_) return false;
  if (frame == next_ && !eof_) return true;
  seeked_ = true;
  if (samplesPerBlock_ > 0) return SeekBlocks(frame);
  const int64_t target = origin_ + int64_t(frame);
  int64_t pre = preroll_;
  for (int attempt = 0; attempt < 4; ++attempt) {
    int64_t ts = target - pre;
    bool fromStart = ts <= origin_ || attempt == 3;
    bool ok;
    if (fromStart) {
      ok = SeekToStart();
    } else {
      int64_t t = av_rescale_q(ts, AVRational{1, int(rate_)}, tb_);
      ok = avformat_seek_file(fmt_, stream_, INT64_MIN, t, t, 0) >= 0;
    }
    if (!ok) {
      if (fromStart) return false;
      pre = pre * 4 + int64_t(rate_);
      continue;
    }
    if (!ResetDecoder()) return false;
    if (!ReceiveNext()) {
      // Nothing after the seek point: the target is the end.
      eof_ = true;
      next_ = frame;
      return true;
    }
    // From the first packet, a fresh decoder gives exactly the frames it
    // gave at open, whatever their timestamps say (an encoder delay or
    // pre-skip dropped, a first page an Ogg demuxer stamps wrongly).
    int64_t pts = fromStart ? origin_ : FramePts(frame_);
    if (pts == AV_NOPTS_VALUE || pts > target) {
      av_frame_unref(frame_);
      pre = pre * 4 + int64_t(rate_);
      continue;
    }
    Append(frame_);
    av_frame_unref(frame_);
    if (SettleAt(pts, target, frame, restampAfterSeek_ && !fromStart)) return true;
    pre = pre * 4 + int64_t(rate_);
  }
  return false;
}

// Formats of fixed blocks that each decode alone (ADPCM in WAV): the block
// that holds the frame is found by its byte offset, where timestamps that
// the header's byte rate gives can be far off.
bool FfmpegSource::SeekBlocks(uint64_t frame) {
  const uint64_t block = frame / samplesPerBlock_;
  const int64_t byte = dataStart_ + int64_t(block * blockAlign_);
  if (av_seek_frame(fmt_, stream_, byte, AVSEEK_FLAG_BYTE) < 0) return false;
  if (!ResetDecoder()) return false;
  if (!ReceiveNext()) {
    eof_ = true;
    next_ = frame;
    return true;
  }
  Append(frame_);
  av_frame_unref(frame_);
  return SettleAt(origin_ + int64_t(block * samplesPerBlock_), origin_ + int64_t(frame), frame,
                  false);
}

// With pending_ holding decoded frames from timeline position cur on, drops
// whole frames up to the target, then the rest of the frame that holds it.
bool FfmpegSource::SettleAt(int64_t cur, int64_t target, uint64_t frame, bool restamp) {
  next_ = frame;
  for (;;) {
    int64_t have = int64_t(pending_.size() / chans_);
    if (cur + have > target) break;
    cur += have;
    pending_.clear();
    if (!ReceiveNext()) {
      eof_ = true;
      return true;
    }
    int64_t pts = restamp ? FramePts(frame_) : AV_NOPTS_VALUE;
    if (pts != AV_NOPTS_VALUE && pts != cur) {
      // The first stamp was wrong; this one holds from here on.
      restamp = false;
      if (pts > target) {
        av_frame_unref(frame_);
        return false;
      }
      cur = pts;
    }
    Append(frame_);
    av_frame_unref(frame_);
  }
  pendingPos_ = size_t(target - cur) * chans_;
  return true;
}

struct MemoryFile {
  const uint8_t* data;
  uint64_t size;
  uint64_t pos;
};

void MemClose(void*) {}
uint64_t MemLength(void* u) { return static_cast<MemoryFile*>(u)->size; }
uint32_t MemRead(void* buf, uint32_t len, void* u) {
  auto* m = static_cast<MemoryFile*>(u);
  uint64_t n = std::min<uint64_t>(len, m->size - m->pos);
  std::memcpy(buf, m->data + m->pos, size_t(n));
  m->pos += n;
  return uint32_t(n);
}
bool MemSeek(uint64_t off, void* u) {
  auto* m = static_cast<MemoryFile*>(u);
  if (off > m->size) return false;
  m->pos = off;
  return true;
}

}  // namespace

std::unique_ptr<Source> OpenFfmpegSource(const FileProcs& procs, void* user, uint32_t flags,
                                         int* error, Handle* plugin) {
  QuietFfmpeg();
  auto src = std::make_unique<FfmpegSource>(procs, user);
  *plugin = 0;
  if (!src->Open(flags, error, plugin)) return nullptr;
  return src;
}

bool DecodeMemory(const void* data, size_t size, std::vector<float>& pcm, uint32_t* rate,
                  uint32_t* chans, uint32_t* ctype, int* error) {
  MemoryFile file{static_cast<const uint8_t*>(data), size, 0};
  FileProcs procs{&MemClose, &MemLength, &MemRead, &MemSeek};
  Handle plugin = 0;
  auto src = OpenFfmpegSource(procs, &file, 0, error, &plugin);
  if (!src) return false;
  *rate = src->Rate();
  *chans = src->Channels();
  *ctype = src->Type();
  pcm.clear();
  std::vector<float> block(4096 * size_t(*chans));
  for (;;) {
    size_t n = src->Read(block.data(), 4096);
    if (n == 0) break;
    pcm.insert(pcm.end(), block.begin(), block.begin() + long(n * *chans));
  }
  return true;
}

}  // namespace audiolib::detail
