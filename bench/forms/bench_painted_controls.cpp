// Repaint cost of the painted controls (render into the buffer, then the
// box's paint event blitting it), 1000 repaints each, with the median and
// 99th percentile in microseconds. A QPushButton of the same size rendered
// into a QImage runs alongside as the toolkit's own yardstick.
//
//   QT_QPA_PLATFORM=offscreen ./bench_painted_controls
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include <QAbstractScrollArea>
#include <QPushButton>
#include <QScrollBar>

#include "controls/CustomScrollBar.h"
#include "controls/PaintControl.h"
#include "controls/VolumeBar.h"
#include "platform/forms/Forms.h"

using namespace canvas;
using namespace forms;
using namespace controls;

namespace {

// Every benchmark below is registered with exactly this many iterations, so Measure collects 1000
// samples.
constexpr int kRepaints = 1000;

// Each channel is the element number times a constant, mod 256, so element 1 gives (53, 97, 151);
// every element is reported as defined.
class Colours : public TColorSource {
 public:
  TColor GetColor(int element) const override {
    return RGBToColor(element * 53 % 256, element * 97 % 256, element * 151 % 256);
  }
  bool IsDefined(int) const override { return true; }
};

class Player : public TPlayerView {
 public:
  float GetVolume() const override { return 0.7f; }
  float GetMuteVolume() const override { return 0.7f; }
  bool IsMuted() const override { return false; }
  float GetDim() const override { return 1.0f; }
  float GetOutputVolume() const override { return 0.7f; }
  void SetVolume(float, bool) override {}
  void ApplyVolume(int) override {}
  void SetMuteVolume(float) override {}
  void SetMuted(bool) override {}
  bool StreamActive() const override { return true; }
  bool StreamPosition(double& seconds) const override {
    // Each read moves the position on by 0.05 s, through a mutable field because the method is
    // const, so successive reads return different values.
    seconds = position += 0.05;
    return true;
  }
  double StreamLength() const override { return 600; }
  mutable double position = 0;
};

// Times each repaint call separately with its iteration index, then sorts; the median is the
// middle sample and p99 is at min(n - 1, n * 99 / 100), which is index 990 for 1000 samples.
void Measure(benchmark::State& state, const std::function<void(int)>& repaint) {
  std::vector<double> us;
  us.reserve(kRepaints);
  int i = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    repaint(i++);
    const auto t1 = std::chrono::steady_clock::now();
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

// The form and box share one size, and pending events are processed after Show, so showing and
// first layout fall outside the timed repaints.
TPaintBox* ShownBox(TForm& form, int w, int h) {
  auto* box = new TPaintBox(&form);
  box->SetBounds(0, 0, w, h);
  form.SetBounds(0, 0, w, h);
  form.Show();
  QApplication::processEvents();
  return box;
}

void BM_PaintMenu(benchmark::State& state) {
  Colours colours;
  TForm form;
  TPaintBox* box = ShownBox(form, 480, 64);
  TPaintMenu menu(box, &colours);
  QImage glyph(24, 24, QImage::Format_ARGB32_Premultiplied);
  glyph.fill(Qt::yellow);
  menu.LockPaint();
  // Eight buttons, each given the same 24×24 yellow glyph.
  for (int i = 0; i < 8; ++i) menu.AddButton(i, L"Caption " + std::to_wstring(i))->Image = glyph;
  menu.UnlockPaint();
  Measure(state, [&](int i) {
    // The active button cycles through 0 to 7, so consecutive repaints differ.
    menu.SetActiveButtonID(i % 8);
    menu.Repaint();
    box->repaint();
  });
}

void BM_VolumeBar(benchmark::State& state) {
  Colours colours;
  Player player;
  TForm form;
  TPaintBox* box = ShownBox(form, 200, 24);
  TPaintVolumeBar bar(box, &colours, &player);
  bar.ShowValueText(-1);
  Measure(state, [&](int) {
    bar.Repaint();
    box->repaint();
  });
}

void BM_TimeDisplay(benchmark::State& state) {
  Colours colours;
  Player player;
  TForm form;
  TPaintBox* box = ShownBox(form, 140, 32);
  TPaintTimeDisplay time(box, &colours, &player);
  Measure(state, [&](int) {
    time.Repaint();
    box->repaint();
  });
}

void BM_ScrollBar(benchmark::State& state) {
  TForm form;
  auto* area = new QAbstractScrollArea;
  form.InsertPlain(area);
  area->setGeometry(0, 0, 200, 400);
  // A 400 px tall area with range 0 to 4000, and a 16 px track beside it at x = 200; the bar is
  // built only after the form is shown.
  area->verticalScrollBar()->setRange(0, 4000);
  auto* track = new TPanel(&form);
  track->SetBounds(200, 0, 16, 400);
  form.SetBounds(0, 0, 216, 400);
  form.Show();
  QApplication::processEvents();
  TCustomScrollBar bar(area, track);
  bar.UpdateFromTree();
  Measure(state, [&](int i) {
    // The thumb steps 7 px at a time, wrapping at 360; i = 52 gives 364 % 360 = 4.
    bar.SetThumbTop((i * 7) % 360);
    bar.Surface()->repaint();
  });
}

// The button and its image take their size from the benchmark arguments.
void BM_QPushButtonPeer(benchmark::State& state) {
  const int w = int(state.range(0));
  const int h = int(state.range(1));
  QPushButton button(QStringLiteral("Caption"));
  button.resize(w, h);
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  Measure(state, [&](int) { button.render(&image); });
}

}  // namespace

// Each control is registered just before a peer run at the same size: 480×64, 200×24, 140×32, and
// 16×400 for the scroll bar track.
BENCHMARK(BM_PaintMenu)->Iterations(kRepaints);
BENCHMARK(BM_QPushButtonPeer)->Args({480, 64})->Iterations(kRepaints);
BENCHMARK(BM_VolumeBar)->Iterations(kRepaints);
BENCHMARK(BM_QPushButtonPeer)->Args({200, 24})->Iterations(kRepaints);
BENCHMARK(BM_TimeDisplay)->Iterations(kRepaints);
BENCHMARK(BM_QPushButtonPeer)->Args({140, 32})->Iterations(kRepaints);
BENCHMARK(BM_ScrollBar)->Iterations(kRepaints);
BENCHMARK(BM_QPushButtonPeer)->Args({16, 400})->Iterations(kRepaints);

int main(int argc, char** argv) {
  // Uses the offscreen platform unless the caller chose one.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
