// The decoder module's entry (CodecModule.h): the table it gives, the
// library calls it borrows from the program, and the mixer's resampler.
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/audiolib/CodecModule.h"
#include "platform/audiolib/Dsp.h"
#include "platform/audiolib/FfmpegSource.h"
#include "platform/audiolib/Formats.h"
#include "platform/audiolib/Internal.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace audiolib::detail {

namespace {

const CodecHost* g_host = nullptr;

class SwrResampler : public Resampler {
 public:
  explicit SwrResampler(SwrContext* swr) : swr_(swr) {}
  ~SwrResampler() override { swr_free(&swr_); }
  int Convert(float* out, int outFrames, const float* in, int inFrames) override {
    auto* outp = reinterpret_cast<uint8_t*>(out);
    const auto* inp = reinterpret_cast<const uint8_t*>(in);
    return swr_convert(swr_, &outp, outFrames, in ? &inp : nullptr, inFrames);
  }

 private:
  SwrContext* swr_;
};

std::unique_ptr<Resampler> MakeResampler(uint32_t inChans, uint32_t inRate, uint32_t outRate) {
  SwrContext* swr = nullptr;
  AVChannelLayout inLayout, outLayout = AV_CHANNEL_LAYOUT_STEREO;
  av_channel_layout_default(&inLayout, int(inChans));
  int r = swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_FLT, int(outRate), &inLayout,
                              AV_SAMPLE_FMT_FLT, int(inRate), 0, nullptr);
  av_channel_layout_uninit(&inLayout);
  // A downmix sums several channels into each side: its matrix is scaled
  // so a full-scale source stays within full scale rather than clipping.
  if (r >= 0 && inChans > 2) r = av_opt_set_double(swr, "rematrix_maxval", 1.0, 0);
  if (r < 0 || swr_init(swr) < 0) {
    swr_free(&swr);
    return nullptr;
  }
  return std::make_unique<SwrResampler>(swr);
}

// The majors of the libraries found at run time are the ones built against.
bool SameFfmpeg() {
  return (avformat_version() >> 16) == LIBAVFORMAT_VERSION_MAJOR &&
         (avcodec_version() >> 16) == LIBAVCODEC_VERSION_MAJOR &&
         (avutil_version() >> 16) == LIBAVUTIL_VERSION_MAJOR &&
         (swresample_version() >> 16) == LIBSWRESAMPLE_VERSION_MAJOR;
}

}  // namespace

// Borrowed from the program: one handle counter and one error text per
// thread for the whole library.
Handle NewHandle() { return g_host->newHandle(); }
void SetErrorText(const char* text) { g_host->setErrorText(text); }
std::vector<FormatPair> PluginPairs() { return g_host->pluginPairs(); }

void SetFfmpegErrorText(int averror) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(averror, text, sizeof text);
  SetErrorText((std::string("FFmpeg: ") + text).c_str());
}

void QuietFfmpeg() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

}  // namespace audiolib::detail

extern "C" __attribute__((visibility("default"))) const audiolib::detail::CodecModule*
qva_codecs_open(const audiolib::detail::CodecHost* host, char* error, size_t size) {
  using namespace audiolib::detail;
  if (!host || host->abi != kCodecModuleAbi || !host->newHandle || !host->setErrorText ||
      !host->pluginPairs) {
    std::snprintf(error, size, "the module was built for another version of the program");
    return nullptr;
  }
  if (!SameFfmpeg()) {
    std::snprintf(error, size, "FFmpeg's libraries are not the version the module was built for");
    return nullptr;
  }
  g_host = host;
  QuietFfmpeg();
  static const CodecModule table{kCodecModuleAbi, &OpenFfmpegSource,   &DecodeMemory,
                                 &MakeResampler,  &SpectrumMagnitudes, &CheckFormat};
  return &table;
}
