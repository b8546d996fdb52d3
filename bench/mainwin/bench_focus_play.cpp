// Time to sound from the file list: in the real main window (offscreen Qt,
// the real-time null device), a focus change on a listed row to the moment
// the device rendered the first block that sounds, over 20 files each of
// WAV, FLAC and MP3 (the last two made from the WAVs with ffmpeg at run
// time; a format ffmpeg cannot make is left out with a line saying so),
// each from silence (playback stopped and the device heard silent first:
// a silent block, or the null device gone idle, see SoundWatch).
// Beside it, in the same rounds, the bare libav floor: open the same file
// and decode its first frame (TimeToSound.h says how it opens); odd rounds
// run the floor first. Prints median and max of both per format and the
// ratios. Aim: max under 20 ms, median under 10 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <QTest>

#include "app/Boot.h"
#include "audiolib/TimeToSound.h"
#include "browse/FileListView.h"
#include "core/SharedObjects.h"
#include "core/TextCodec.h"
#include "mainwin/WindowBench.h"
#include "platform/audiolib/AudioLib.h"
#include "platform/forms/Dialogs.h"
#include "platform/messages/AppMessages.h"
#include "platform/qvlib/QvLib.h"
#include "platform/threads/Thread.h"
#include "platform/treeview/TreeView.h"
#include "storage/ConfigKeys.h"
#include "storage/ConfigStorage.h"
#include "storage/Storages.h"
#include "support/MainWindowDriver.h"

using namespace core;
using namespace forms;
using namespace storage;
using namespace mainwin;

namespace {

using timetosound::Clock;
using timetosound::SoundWatch;

constexpr int kFiles = 20;
constexpr uint32_t kRate = 44100;

void Put(std::ofstream& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(char((v >> (8 * i)) & 0xFF));
}

// Ten seconds of a 440 Hz sine at half scale, 16-bit stereo.
void WriteWav(const std::string& path) {
  constexpr uint32_t frames = kRate * 10;
  std::ofstream out(path, std::ios::binary);
  out.write("RIFF", 4);
  Put(out, 36 + frames * 4, 4);
  out.write("WAVEfmt ", 8);
  Put(out, 16, 4);
  Put(out, 1, 2);
  Put(out, 2, 2);
  Put(out, kRate, 4);
  Put(out, kRate * 4, 4);
  Put(out, 4, 2);
  Put(out, 16, 2);
  out.write("data", 4);
  Put(out, frames * 4, 4);
  for (uint32_t f = 0; f < frames; ++f) {
    auto v = uint16_t(int16_t(std::lround(16383.0 * std::sin(2 * M_PI * 440.0 * f / kRate))));
    Put(out, v, 2);
    Put(out, v, 2);
  }
}

bool WaitSeen(const SoundWatch& watch) {
  return QTest::qWaitFor([&] { return watch.Seen(); }, 2000);
}

void BM_FocusChangeToFirstSample(benchmark::State& state) {
  // The window loads the decoders after its first frame; this one is never
  // shown, so load them now, while the files are made, and off the clock.
  audiolib::PreloadDecoders();
  QTemporaryDir folder;
  bool flac = true, mp3 = true;
  for (int i = 0; i < kFiles; ++i) {
    const std::string wav = folder.filePath(QString::asprintf("track%02d.wav", i)).toStdString();
    WriteWav(wav);
    const std::string stem = wav.substr(0, wav.size() - 4);
    auto make = [&](const char* codec, const char* ext) {
      const std::string cmd = "ffmpeg -nostdin -loglevel error -y -i \"" + wav + "\" -c:a " +
                              codec + " \"" + stem + ext + "\"";
      return std::system(cmd.c_str()) == 0;
    };
    flac = flac && make("flac", ".flac");
    mp3 = mp3 && make("libmp3lame -b:a 192k", ".mp3");
  }
  if (!flac) std::printf("FLAC left out: ffmpeg could not make the files\n");
  if (!mp3) std::printf("MP3 left out: ffmpeg could not make the files\n");
  const std::wstring location = text::FileNameToWide(folder.path().toStdString());
  Database::Config().Set(config_keys::kBrowserLastLocation, location);

  size_t listings = 0;
  GetMainFormHooks().checkpoint = [&](std::string_view what) {
    if (what == "message:10022") ++listings;
  };
  auto* form = new TfrmMain();
  Application->SetMainForm(form);
  browse::FileListView* view = form->FileList();
  std::vector<treeview::Node*> rows;
  if (QTest::qWaitFor([&] { return listings > 0; }, 20000) && view) {
    for (treeview::Node* n = view->Tree().GetFirst(); n; n = view->Tree().GetNext(n))
      rows.push_back(n);
  }
  if (rows.size() < 2) {
    state.SkipWithError("the folder was not listed");
  } else {
    SoundWatch watch;
    std::map<std::string, std::vector<double>> ours, peer;  // by extension
    for (auto _ : state) {
      const int count = int(rows.size());
      for (int i = -1; i < count; ++i) {  // -1 warms up
        treeview::Node* row = rows[size_t(i + 1) % rows.size()];
        const std::string path = text::FileNameFromWide(view->RowPath(row));
        const std::string ext = path.substr(path.rfind('.') + 1);
        timetosound::LibavFloor floor;
        double peerMs = 0;
        bool decoded = true;
        auto runFloor = [&] {
          const Clock::time_point p = Clock::now();
          decoded = floor.OpenToFirstFrame(path);
          peerMs = timetosound::Ms(Clock::now() - p);
          floor.Close();
        };
        if (i % 2 != 0) runFloor();
        form->StopPlayback();
        watch.Arm(SoundWatch::Want::Silence);
        if (!WaitSeen(watch)) {
          state.SkipWithError("the device never fell silent");
          break;
        }
        watch.Arm(SoundWatch::Want::Sound);
        const Clock::time_point start = Clock::now();
        view->FocusFileNode(row, browse::PlayOnFocus::Yes);
        const bool heard = WaitSeen(watch);
        const Clock::time_point at = watch.At();
        if (i % 2 == 0) runFloor();
        if (!heard || !decoded) {
          state.SkipWithError(heard ? "libav could not decode" : "no sound within two seconds");
          break;
        }
        if (i < 0) continue;
        ours[ext].push_back(timetosound::Ms(at - start));
        peer[ext].push_back(peerMs);
      }
    }
    std::printf(
        "\nfocus change to first sounding block, real-time null device "
        "(goal max < 20 ms, median < 10 ms)\n");
    for (const auto& [ext, times] : ours) {
      const auto o = timetosound::Spread::Of(times), b = timetosound::Spread::Of(peer[ext]);
      std::printf(
          "%-5s %2zu files  ours median %7.2f max %7.2f ms   peer median %7.2f max %7.2f ms   "
          "ratio median %5.2f max %5.2f   [peer: bare libav open + first frame]\n",
          ext.c_str(), times.size(), o.median, o.max, b.median, b.max,
          b.median > 0 ? o.median / b.median : 0.0, b.max > 0 ? o.max / b.max : 0.0);
      state.counters[ext + "_ours_median_ms"] = o.median;
      state.counters[ext + "_libav_median_ms"] = b.median;
    }
  }
  GetMainFormHooks().checkpoint = nullptr;
  form->Close();
  Application->SetMainForm(nullptr);
  delete form;
}
BENCHMARK(BM_FocusChangeToFirstSample)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return windowbench::RunRegisteredBenchmarks(argc, argv, "bench_focus_play");
}
