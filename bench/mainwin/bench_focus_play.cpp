// Time to sound from the file list: in the real main window (offscreen Qt,
// the real-time null device), a focus change on a listed row to the moment
// the device rendered the first block that sounds, 20 times over 20 WAV
// files, each from silence (playback stopped and the device heard silent
// first). Beside it, in the same rounds, the bare libav floor: open the
// same file and decode its first frame. Prints median and max of both and
// the ratios. Aim: max under 20 ms, median under 10 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <QTest>

#include "mainwin/WindowBench.h"
#include "app/Boot.h"
#include "audiolib/TimeToSound.h"
#include "browse/FileListView.h"
#include "core/SharedObjects.h"
#include "core/TextCodec.h"
#include "mainwin/MainForm.h"
#include "platform/forms/Dialogs.h"
#include "platform/messages/AppMessages.h"
#include "platform/qvlib/QvLib.h"
#include "platform/threads/Thread.h"
#include "platform/treeview/TreeView.h"
#include "storage/ConfigKeys.h"
#include "storage/ConfigStorage.h"
#include "storage/Storages.h"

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
  QTemporaryDir folder;
  for (int i = 0; i < kFiles; ++i)
    WriteWav(folder.filePath(QString::asprintf("track%02d.wav", i)).toStdString());
  const std::wstring location = text::FileNameToWide(folder.path().toStdString());
  Database::Config().Set(config_keys::kBrowserLastLocation, location);

  size_t listings = 0;
  GetMainFormHooks().checkpoint = [&](std::string_view what) {
    if (what == "message:10022") ++listings;
  };
  auto* form = new TfrmMain();
  Application->SetMainForm(form);
  browse::FileListView* view = form->FileList();
  std::vector<vt::Node*> rows;
  if (QTest::qWaitFor([&] { return listings > 0; }, 20000) && view) {
    for (vt::Node* n = view->Tree().GetFirst(); n; n = view->Tree().GetNext(n)) rows.push_back(n);
  }
  if (rows.size() < 2) {
    state.SkipWithError("the folder was not listed");
  } else {
    SoundWatch watch;
    std::vector<double> ours, peer;
    for (auto _ : state) {
      for (int i = -1; i < kFiles && !rows.empty(); ++i) {  // -1 warms up
        vt::Node* row = rows[size_t(i + 1) % rows.size()];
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
        timetosound::LibavFloor floor;
        const std::string path = text::FileNameFromWide(view->RowPath(row));
        const Clock::time_point p = Clock::now();
        const bool decoded = floor.OpenToFirstFrame(path);
        const double peerMs = timetosound::Ms(Clock::now() - p);
        if (!heard || !decoded) {
          state.SkipWithError(heard ? "libav could not decode" : "no sound within two seconds");
          break;
        }
        if (i < 0) continue;
        ours.push_back(timetosound::Ms(at - start));
        peer.push_back(peerMs);
      }
    }
    const auto o = timetosound::Spread::Of(ours), b = timetosound::Spread::Of(peer);
    std::printf(
        "\nfocus change to first sounding block, real-time null device, %zu files "
        "(goal max < 20 ms, median < 10 ms)\n"
        "WAV   ours median %7.2f max %7.2f ms   peer median %7.2f max %7.2f ms   ratio median "
        "%5.2f max %5.2f   [peer: bare libav open + first frame]\n",
        ours.size(), o.median, o.max, b.median, b.max, b.median > 0 ? o.median / b.median : 0.0,
        b.max > 0 ? o.max / b.max : 0.0);
    state.counters["ours_median_ms"] = o.median;
    state.counters["ours_max_ms"] = o.max;
    state.counters["libav_median_ms"] = b.median;
    state.counters["libav_max_ms"] = b.max;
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
