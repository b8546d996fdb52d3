/*
 * Builds media and file access for the audio library's tests. MakeWav and MakeRampWav write raw
 * PCM sample by sample behind a header from WavHeader. Encode drives FFmpeg's encoder and muxer,
 * pulling samples from the same Generator callbacks (Sine, Noise) that MakeWav uses. MakeMod
 * assembles a ProTracker module byte by byte. kFdProcs lets the library read through a descriptor
 * held in an FdFile, and OpenStream pairs OpenFd with the library's user-file stream.
 */
#include "AudioFixtures.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

#include "support/WavFixture.h"

namespace fixtures {

// Channels are interleaved frame by frame, and each sample is clamped to [-1, 1]. Eight-bit data
// is unsigned around 128 (-1 gives 1, 1 gives 255), 16 and 24 bits are signed little-endian, and
// any other bits value writes 32-bit float. For example, -0.5 at 16 bits gives -16384, stored as
// 0xC000.
std::string MakeWav(uint32_t rate, uint32_t chans, int bits, uint64_t frames,
                    const Generator& gen) {
  std::string data;
  // bits/8 bytes per sample, so 24 bits reserves 3 and 32 bits reserves 4.
  data.reserve(size_t(frames * chans * uint32_t(bits / 8)));
  for (uint64_t f = 0; f < frames; ++f) {
    for (uint32_t c = 0; c < chans; ++c) {
      double v = std::clamp(gen(f, c), -1.0, 1.0);
      if (bits == 8) {
        data += char(uint8_t(std::lround(v * 127.0) + 128));
      } else if (bits == 16) {
        // Masking to 16 bits keeps the two's-complement pattern of negative values.
        testsupport::PutLE16(data, uint32_t(int32_t(std::lround(v * 32767.0))) & 0xFFFF);
      } else if (bits == 24) {
        int32_t s = int32_t(std::lround(v * 8388607.0));
        data += char(s & 0xFF);
        data += char((s >> 8) & 0xFF);
        data += char((s >> 16) & 0xFF);
      } else {
        float fv = float(v);
        uint32_t u;
        std::memcpy(&u, &fv, 4);
        testsupport::PutLE32(data, u);
      }
    }
  }
  // The header takes the byte length of the data written, so it always matches the samples.
  return testsupport::WavHeader(rate, chans, bits, uint32_t(data.size())) + data;
}

// For frame 40000 the left sample holds 40000 & 0x7FFF = 7232 and the right holds 40000 >> 15 = 1.
// The values repeat every 2^30 frames.
std::string MakeRampWav(uint32_t rate, uint64_t frames) {
  std::string data;
  for (uint64_t f = 0; f < frames; ++f) {
    testsupport::PutLE16(data, uint32_t(f & 0x7FFF));
    testsupport::PutLE16(data, uint32_t((f >> 15) & 0x7FFF));
  }
  return testsupport::WavHeader(rate, 2, 16, uint32_t(data.size())) + data;
}

int64_t RampIndex(float left, float right) {
  // A decoded 16-bit sample is raw/32768, so multiplying back recovers the raw values. Left
  // 7232/32768 and right 1/32768 give 7232 + (1 << 15) = 40000.
  return int64_t(std::lround(left * 32768.0)) + (int64_t(std::lround(right * 32768.0)) << 15);
}

double Sine(uint64_t f, double hz, uint32_t rate, double amplitude) {
  // The phase advances by hz/rate cycles per frame: 441 Hz at 44100 Hz repeats every 100 frames.
  return amplitude * std::sin(2.0 * M_PI * hz * double(f) / double(rate));
}

double Noise(uint64_t f, uint32_t c, double amplitude) {
  // splitmix64 of the sample's index.
  uint64_t z = f * 8 + c + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // z >> 11 keeps 53 bits in [0, 2^53). Dividing by 2^52 gives [0, 2), and the -1 shifts this to
  // [-1, 1) before scaling.
  return amplitude * (double(z >> 11) / double(1ull << 52) - 1.0);
}

bool Encode(const std::string& path, const std::string& muxer, const std::string& encoder,
            uint32_t rate, uint32_t chans, uint64_t frames, const Generator& gen,
            std::string* reason, bool vbr) {
  EncodeOptions options;
  // The bool form maps vbr to quality 4 and otherwise keeps every default option.
  if (vbr) options.vbrQuality = 4;
  return Encode(path, muxer, encoder, rate, chans, frames, gen, reason, options);
}

bool Encode(const std::string& path, const std::string& muxer, const std::string& encoder,
            uint32_t rate, uint32_t chans, uint64_t frames, const Generator& gen,
            std::string* reason, const EncodeOptions& options) {
  // Silences FFmpeg's log for the whole process, not just this call.
  av_log_set_level(AV_LOG_QUIET);
  const AVCodec* codec = avcodec_find_encoder_by_name(encoder.c_str());
  const AVOutputFormat* ofmt = av_guess_format(muxer.c_str(), nullptr, nullptr);
  if (!codec || !ofmt) {
    *reason = "no " + encoder + " encoder or " + muxer + " muxer in this FFmpeg";
    return false;
  }
  AVFormatContext* oc = nullptr;
  if (avformat_alloc_output_context2(&oc, ofmt, nullptr, path.c_str()) < 0) {
    *reason = "muxer failed";
    return false;
  }
  AVStream* st = avformat_new_stream(oc, nullptr);
  AVCodecContext* enc = avcodec_alloc_context3(codec);
  enc->sample_rate = int(rate);
  av_channel_layout_default(&enc->ch_layout, int(chans));
  // 16-bit where the encoder takes it, so lossless files carry 16 bits.
  enc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f) {
    if (*f == AV_SAMPLE_FMT_S16 || *f == AV_SAMPLE_FMT_S16P) enc->sample_fmt = *f;
  }
  // With a time base of 1/rate, a pts counts frames, which is why the frame position serves as pts
  // below.
  enc->time_base = AVRational{1, int(rate)};
  enc->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
  if (options.vbrQuality >= 0) {
    enc->flags |= AV_CODEC_FLAG_QSCALE;
    // global_quality is given in lambda units, so the quality is scaled by FF_QP2LAMBDA.
    enc->global_quality = options.vbrQuality * FF_QP2LAMBDA;
  }
  if (options.bitRate > 0) enc->bit_rate = options.bitRate;
  if (oc->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* encoderOptions = nullptr;
  if (options.option) av_dict_set(&encoderOptions, options.option, options.value, 0);
  bool ok = avcodec_open2(enc, codec, &encoderOptions) >= 0 &&
            avcodec_parameters_from_context(st->codecpar, enc) >= 0;
  av_dict_free(&encoderOptions);
  // The muxer may change the stream's time base in write_header, so packets are rescaled in drain.
  st->time_base = enc->time_base;
  if (options.title) av_dict_set(&oc->metadata, "title", options.title, 0);
  AVDictionary* muxerOptions = nullptr;
  if (options.muxerOption) av_dict_set(&muxerOptions, options.muxerOption, options.muxerValue, 0);
  // Each later step runs only if all earlier ones succeeded, and the file is opened only once the
  // encoder has accepted the settings.
  ok = ok && avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
  ok = ok && avformat_write_header(oc, &muxerOptions) >= 0;
  av_dict_free(&muxerOptions);
  if (!ok) {
    *reason = "encoder " + encoder + " refused the settings";
    // pb is set only when avio_open succeeded, so only then is there a file to close.
    if (oc->pb) avio_closep(&oc->pb);
    avcodec_free_context(&enc);
    avformat_free_context(oc);
    return false;
  }
  // Encoders that report no fixed frame size are fed 1024 frames at a time. For 2500 frames, the
  // chunks are 1024, 1024 and 452.
  int frameSize = enc->frame_size > 0 ? enc->frame_size : 1024;
  AVFrame* frame = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  // Pulls every packet the encoder has ready, in the stream's time base, and hands each to the
  // interleaving writer.
  auto drain = [&](bool flushing) {
    while (avcodec_receive_packet(enc, pkt) == 0) {
      av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
      pkt->stream_index = st->index;
      av_interleaved_write_frame(oc, pkt);
    }
    (void)flushing;
  };
  for (uint64_t pos = 0; pos < frames;) {
    int n = int(std::min<uint64_t>(uint64_t(frameSize), frames - pos));
    frame->nb_samples = n;
    frame->format = enc->sample_fmt;
    // The layout is copied again each round because av_frame_unref below clears it along with the
    // buffers.
    av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
    frame->sample_rate = int(rate);
    av_frame_get_buffer(frame, 0);
    bool planar = av_sample_fmt_is_planar(enc->sample_fmt);
    for (int i = 0; i < n; ++i) {
      for (uint32_t c = 0; c < chans; ++c) {
        double v = std::clamp(gen(pos + uint64_t(i), c), -1.0, 1.0);
        // In a planar format each channel has its own plane indexed by frame. In a packed format
        // the samples are interleaved at i*chans+c.
        size_t idx = planar ? size_t(i) : size_t(i) * chans + c;
        uint8_t* base = frame->extended_data[planar ? c : 0];
        // Mapping to the packed variant lets one switch serve both layouts, since only the
        // indexing above differs.
        switch (av_get_packed_sample_fmt(enc->sample_fmt)) {
          case AV_SAMPLE_FMT_S16:
            reinterpret_cast<int16_t*>(base)[idx] = int16_t(std::lround(v * 32767));
            break;
          case AV_SAMPLE_FMT_S32:
            reinterpret_cast<int32_t*>(base)[idx] = int32_t(std::lround(v * 2147483392.0));
            break;
          case AV_SAMPLE_FMT_FLT:
            reinterpret_cast<float*>(base)[idx] = float(v);
            break;
          case AV_SAMPLE_FMT_DBL:
            reinterpret_cast<double*>(base)[idx] = v;
            break;
          case AV_SAMPLE_FMT_U8:
            base[idx] = uint8_t(std::lround(v * 127) + 128);
            break;
          default:
            break;
        }
      }
    }
    frame->pts = int64_t(pos);
    avcodec_send_frame(enc, frame);
    av_frame_unref(frame);
    drain(false);
    pos += uint64_t(n);
  }
  // A null frame starts the encoder's drain. The second drain collects the held-back packets
  // before the trailer is written.
  avcodec_send_frame(enc, nullptr);
  drain(true);
  av_write_trailer(oc);
  avio_closep(&oc->pb);
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&enc);
  avformat_free_context(oc);
  return true;
}

std::string MakeMod() {
  // A 20-byte title padded with zeros, followed by 31 sample headers of 30 bytes each. Only the
  // first two headers describe data.
  std::string m(20, '\0');
  std::memcpy(m.data(), "fixture", 7);
  const uint32_t sampleWords = 500;
  for (int i = 0; i < 31; ++i) {
    std::string s(30, '\0');
    if (i < 2) {
      // The length in words is big-endian: 500 is stored as 0x01, 0xF4.
      s[22] = char(sampleWords >> 8);
      s[23] = char(sampleWords & 0xFF);
      s[25] = 64;  // volume
      s[29] = 1;   // repeat length 1 word: no loop
    }
    m += s;
  }
  m += char(1);  // song length
  m += char(127);
  // All 128 order entries are zero, so the one song position plays pattern 0.
  std::string orders(128, '\0');
  m += orders;
  m += "M.K.";
  // One pattern: 64 rows x 4 channels x 4 bytes.
  std::string pattern(64 * 4 * 4, '\0');
  // A cell is 4 bytes at (row*4+ch)*4. cell(0,0,1,428,0xF,3) writes 0x01, 0xAC, 0x1F, 0x03,
  // because 428 is 0x1AC and the sample number is split across two nibbles.
  auto cell = [&](int row, int ch, int sample, int period, int effect, int param) {
    size_t at = size_t((row * 4 + ch) * 4);
    pattern[at] = char((sample & 0xF0) | ((period >> 8) & 0x0F));
    pattern[at + 1] = char(period & 0xFF);
    pattern[at + 2] = char(((sample & 0x0F) << 4) | (effect & 0x0F));
    pattern[at + 3] = char(param);
  };
  cell(0, 0, 1, 428, 0xF, 3);  // speed 3
  cell(16, 0, 1, 428, 0, 0);
  cell(32, 0, 1, 381, 0, 0);
  cell(40, 0, 0, 428, 0, 0);  // no instrument: the channel's last (1)
  cell(48, 0, 1, 428, 0, 0);
  cell(8, 1, 0, 0, 0xC, 32);  // an effect only: no note
  m += pattern;
  // Sample data: square waves.
  for (int s = 0; s < 2; ++s) {
    // Each sample is 1000 signed bytes of ±100. Sample 1 flips every 8 bytes and sample 2 every
    // 12.
    for (uint32_t i = 0; i < sampleWords * 2; ++i) m += char(((i / (8 + s * 4)) % 2) ? 100 : -100);
  }
  return m;
}

namespace {
void FdClose(void* u) {
  auto* f = static_cast<FdFile*>(u);
  // Every call is counted, even a repeat. fd becomes -1 so a second close does not close the
  // descriptor again.
  ++f->closes;
  if (f->fd >= 0) close(f->fd);
  f->fd = -1;
}
uint64_t FdLength(void* u) {
  auto* f = static_cast<FdFile*>(u);
  // The current position is restored after seeking to the end, so asking for the length does not
  // move later reads. A failed seek reports 0.
  off_t cur = lseek(f->fd, 0, SEEK_CUR);
  off_t end = lseek(f->fd, 0, SEEK_END);
  lseek(f->fd, cur, SEEK_SET);
  return end < 0 ? 0 : uint64_t(end);
}
uint32_t FdRead(void* buf, uint32_t len, void* u) {
  auto* f = static_cast<FdFile*>(u);
  // The check comes before the read, so one read may cross the limit. With failAfter 100, a first
  // 4096-byte read succeeds whole and the next one fails.
  if (f->failAfter >= 0 && f->readBytes >= uint64_t(f->failAfter)) return audiolib::kDataFailed;
  ssize_t r;
  do {
    r = read(f->fd, buf, len);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return audiolib::kDataFailed;
  f->readBytes += uint64_t(r);
  return uint32_t(r);
}
bool FdSeek(uint64_t off, void* u) {
  return lseek(static_cast<FdFile*>(u)->fd, off_t(off), SEEK_SET) >= 0;
}
}  // namespace

// The procedures are listed in the order close, length, read, seek.
const audiolib::FileProcs kFdProcs{&FdClose, &FdLength, &FdRead, &FdSeek};

bool OpenFd(FdFile& file, const std::string& path) {
  file.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  return file.fd >= 0;
}

audiolib::Handle OpenStream(FdFile& file, const std::string& path, uint32_t flags) {
  // When the open fails, handle 0 is returned without calling the library. Otherwise the FdFile's
  // address is the stream's user pointer.
  if (!OpenFd(file, path)) return 0;
  return audiolib::StreamCreateFileUser(0, flags, kFdProcs, &file);
}

std::vector<float> DecodeAll(audiolib::Handle channel) {
  std::vector<float> out;
  std::vector<float> block(8192);
  for (;;) {
    uint32_t r = audiolib::ChannelGetData(
        channel, block.data(), uint32_t(block.size() * sizeof(float)) | audiolib::kDataFloat);
    // Failure and zero both end the loop, so what was decoded before an error is still returned.
    if (r == audiolib::kDataFailed || r == 0) break;
    out.insert(out.end(), block.begin(), block.begin() + r / sizeof(float));
  }
  return out;
}

std::string ReadFile(const std::string& path) {
  // Binary mode, so bytes come back unchanged, with no newline translation.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace fixtures
