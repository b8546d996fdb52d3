// Figures for the file list view with 10,000 rows and all 17 columns shown,
// painted with alternate rows and a sort column tint, beside a QTreeView
// over a QAbstractItemModel that shows the same rows and texts:
//   first show   root count + sort by file name with init + first 1280x800
//                paint / model reset + stable permutation sort with the same
//                comparison + layoutChanged + render
//   scrolling    one wheel notch per frame, each frame a full repaint:
//                median and worst frame, both
//   folder       click to first rows painted and to sorted rows after the
//   switch       listing (10,000 and 100 files, warm cache) beside find(1)
// The benchmark table comes first; the summary after it prints the ratios.
#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "audio/AppMessagePoster.h"
#include "audio/FolderThread.h"
#include "browse/FileListCells.h"
#include "browse/FileListPainting.h"
#include "browse/FileListView.h"
#include "browse/VTSupport.h"
#include "core/Hashing.h"
#include "core/TextCodec.h"
#include "render/ThemeElements.h"

using namespace core;
using namespace canvas;
using namespace config;
using namespace render;
using namespace audio;
using namespace controls;

namespace {

using namespace browse;

constexpr int kRows = 10000;
constexpr int kWidth = 1280;
constexpr int kHeight = 800;

class BenchTheme : public TColorSource {
 public:
  // Each element index maps to its own grey by adding the index to every colour channel, e.g.
  // element 2 gives 0x202020 + 0x020202 = 0x222222.
  TColor GetColor(int element) const override { return TColor(0x202020 + element * 0x010101); }
  // Only the six list and header elements count as defined; every other element reports false.
  bool IsDefined(int element) const override {
    switch (ThemeElement(element)) {
      case ThemeElement::ListEvenBg:
      case ThemeElement::ListOddBg:
      case ThemeElement::ListSortColumnBg:
      case ThemeElement::ListText:
      case ThemeElement::ListHeaderBg:
      case ThemeElement::ListHeaderText:
        return true;
      default:
        return false;
    }
  }
};

// A host whose callbacks do nothing: PlayFile always succeeds, and the queries return an empty
// path, zero state, no hovered control and no modifiers.
class NullHost : public BrowseHost {
 public:
  bool PlayFile(const std::wstring&, int, int, double) override { return true; }
  std::wstring CurrentStreamPath() const override { return {}; }
  uint32_t CurrentStreamState() const override { return 0; }
  void ShowNotification(int, const std::wstring&, int) override {}
  void PushActionFrontAndRun(int) override {}
  void StopPlayback() override {}
  void FreeStreams() override {}
  QObject* HoveredControl() const override { return nullptr; }
  void SetHoveredControl(QObject*) override {}
  Qt::KeyboardModifiers QueryKeyboardModifiers() const override { return {}; }
};

// The fixed seed 42 gives every run the same rows. Because each rng() call consumes the sequence
// in order, reordering or adding a call changes all rows after it.
void FillRows(SharedFileList& list, int count) {
  std::mt19937 rng(42);
  std::vector<int> numbers(static_cast<size_t>(count));
  // Numbers 1..count are shuffled, so file names are unique and arrive out of order, leaving the
  // file name sort real work to do.
  std::iota(numbers.begin(), numbers.end(), 1);
  std::shuffle(numbers.begin(), numbers.end(), rng);
  // The list is cleared first, so calling this twice yields count rows, not twice as many.
  list.Clear();
  for (int i = 0; i < count; ++i) {
    FileListData row;
    row.SetFileInfo(L"/music/", L"Track " + std::to_wstring(numbers[size_t(i)]) + L".flac",
                    1000000 + rng() % 50000000);
    row.cid = hashing::MakePathKey(row.GetFullPath());
    row.index = i;
    row.kind = 1 + rng() % 3;
    row.tags.SetString(kTagArtist, L"Artist " + std::to_wstring(rng() % 300));
    row.tags.SetString(kTagTitle, L"Title " + std::to_wstring(rng() % 5000));
    row.tags.SetString(kTagAlbum, L"Album " + std::to_wstring(rng() % 800));
    row.tags.SetInt16(kTagYear, int16_t(1960 + rng() % 60));
    row.tags.SetInt32(kTagDuration, int32_t(rng() % 600));
    row.tags.SetInt16(kTagRating, int16_t(rng() % 101));
    row.tags.SetInt16(kTagBitRate, 320);
    row.tags.SetInt8(kTagBitDepth, 16);
    row.tags.SetInt32(kTagSampleRate, 44100);
    row.tags.SetInt8(kTagChannels, 2);
    // Modified times fall in [1600000000, 1700000000) Unix seconds, and the accessed time copies
    // the modified time.
    row.times.modified.ticks = FileTimeFromUnix(1600000000 + rng() % 100000000, 0);
    row.times.accessed = row.times.modified;
    list.Append(row);
  }
}

// The view stack under test. Members are built in declaration order, so list, host and tree exist
// before the view that takes them, and theme exists before the painter. Destruction runs in
// reverse, so the painter and view go before what they refer to.
struct Ours {
  SharedFileList list;
  NullHost host;
  treeview::TreeView tree;
  std::unique_ptr<FileListView> view;
  BenchTheme theme;
  std::unique_ptr<FileListPainter> painter;
  QImage image{kWidth, kHeight, QImage::Format_ARGB32_Premultiplied};

  Ours() {
    tree.setFrameStyle(0);
    tree.resize(kWidth, kHeight);
    // There are fcColumnCount columns of width 75 each; at 17 columns that is 1275 pixels, within
    // the 1280-pixel width.
    for (int c = 0; c < fcColumnCount; ++c) tree.Header().AddColumn(L"Column", 75);
    tree.Header().Options += treeview::hoVisible;
    tree.Header().Options += treeview::hoOwnerDraw;
    tree.Header().MainColumn = fcFileName;
    FileListViewDeps deps;
    deps.fileList = &list;
    view = std::make_unique<FileListView>(tree, host, deps);
    painter = std::make_unique<FileListPainter>(*view, theme);
    tree.show();
    // The image is reallocated to the viewport size after show(), so Paint covers exactly the
    // painted area rather than the initial 1280x800.
    image = QImage(tree.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  }
  void Paint() {
    // The QPainter is local, so it ends before the image is painted again or read.
    QPainter p(&image);
    tree.PaintTree(p, image.rect());
  }
  // Each call rebuilds from scratch: clear and root count inside one BeginUpdate/EndUpdate pair,
  // then the file name sort, then a full paint.
  void FirstShow() {
    view->BeginUpdate();
    view->Clear();
    view->SetRootNodeCount(uint32_t(list.RowCount()));
    view->EndUpdate();
    tree.SortTree(fcFileName, treeview::sdAscending, true);
    Paint();
  }
};

// order maps view rows to list positions. Sorting permutes order and leaves the shared list
// untouched.
class PeerModel : public QAbstractTableModel {
 public:
  SharedFileList* list = nullptr;
  std::vector<int> order;
  int rowCount(const QModelIndex& p = {}) const override {
    return p.isValid() ? 0 : int(order.size());
  }
  int columnCount(const QModelIndex& p = {}) const override {
    return p.isValid() ? 0 : fcColumnCount;
  }
  QVariant data(const QModelIndex& i, int role) const override {
    if (role != Qt::DisplayRole) return {};
    const int position = order[size_t(i.row())];
    // The list lock is taken for each cell, and data() runs for every visible cell on every paint.
    SharedObjectLock<std::deque<FileListData>> lock(list->List());
    // FileCellText is the same text source the other view uses, so both views show identical
    // strings.
    return QString::fromStdWString(FileCellText(list->RowAt(position), i.column(), position));
  }
  void Reset(int count) {
    beginResetModel();
    order.resize(size_t(count));
    std::iota(order.begin(), order.end(), 0);
    endResetModel();
  }
  void StableSort(int column) {
    emit layoutAboutToBeChanged();
    // stable_sort keeps rows with equal keys in their prior order. It takes the lock on every
    // comparison, and that cost is part of the timing.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      SharedObjectLock<std::deque<FileListData>> lock(list->List());
      return CompareFileRows(list->RowAt(a), list->RowAt(b), column) < 0;
    });
    emit layoutChanged();
  }
};

// A stock QTreeView setup kept visually close to the other view. Uniform row heights let Qt skip
// per-row size queries, and no root decoration removes the branch indent.
struct Peer {
  PeerModel model;
  QTreeView view;
  QImage image{kWidth, kHeight, QImage::Format_ARGB32_Premultiplied};
  explicit Peer(SharedFileList& list) {
    model.list = &list;
    view.setUniformRowHeights(true);
    view.setRootIsDecorated(false);
    view.setAlternatingRowColors(true);
    view.setModel(&model);
    view.resize(kWidth, kHeight);
    view.show();
  }
  void FirstShow() {
    // Resetting to zero and then to the full count restores the identity order, matching the other
    // view's clear before each sort.
    model.Reset(0);
    model.Reset(model.list->RowCount());
    model.StableSort(fcFileName);
    view.viewport()->render(&image);
  }
};

template <class F>
double Ms(F&& f) {
  auto a = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
}

template <class F>
double MedianMs(F&& f, int runs = 5) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) t.push_back(Ms(f));
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

void BM_FirstShow_Ours(benchmark::State& state) {
  Ours ours;
  // Rows are filled once outside the timed loop, so only FirstShow is measured.
  FillRows(ours.list, kRows);
  for (auto _ : state) ours.FirstShow();
}
BENCHMARK(BM_FirstShow_Ours)->Unit(benchmark::kMillisecond);

void BM_FirstShow_Peer(benchmark::State& state) {
  SharedFileList list;
  FillRows(list, kRows);
  Peer peer(list);
  for (auto _ : state) peer.FirstShow();
}
BENCHMARK(BM_FirstShow_Peer)->Unit(benchmark::kMillisecond);

// ---- Folder switch ----

class RecordingPoster : public AppMessagePoster {
 public:
  // Only the most recent message id is kept; the other arguments are dropped.
  void Post(uint32_t message, uintptr_t, intptr_t) override { last = message; }
  uint32_t last = 0;
};

// The directory name carries the file count, so the 10,000 and 100 file sets stay apart. Files
// that already exist are skipped, so later runs reuse them from a warm cache.
std::string MakeFolder(int files) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qv_bench_files_" + std::to_string(files));
  std::filesystem::create_directories(dir);
  // A minimal RIFF/WAVE header with a few samples.
  static const char kWav[] =
      "RIFF\x2c\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x44\xac\x00\x00\x88\x58\x01"
      "\x00\x02\x00\x10\x00"
      "data\x08\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00";
  for (int i = 0; i < files; ++i) {
    const auto path = dir / ("Track " + std::to_string(i) + ".wav");
    if (std::filesystem::exists(path)) continue;
    // sizeof minus one leaves out the null terminator the string literal adds.
    std::ofstream(path, std::ios::binary).write(kWav, sizeof kWav - 1);
  }
  return dir.string();
}

struct SwitchFigures {
  double firstRows = 0;
  double sorted = 0;
  double find = 0;
};

// The synchronize callback runs each function inline and reports success, so the lister's view
// updates happen on this thread inside RunPendingJob and are timed with it.
SwitchFigures FolderSwitch(int files) {
  const std::string folder = MakeFolder(files);
  Ours ours;
  RecordingPoster poster;
  FolderThreadDeps deps;
  deps.fileList = &ours.list;
  deps.view = ours.view.get();
  deps.poster = &poster;
  deps.synchronize = [](const std::function<void()>& fn) {
    fn();
    return true;
  };
  TFolderThread lister(deps);
  SwitchFigures figures;
  std::vector<double> first, sorted;
  for (int run = 0; run < 5; ++run) {
    double t0 = 0;
    bool painted = false;
    const auto start = std::chrono::steady_clock::now();
    auto since = [&start] {
      return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
          .count();
    };
    // The first rows show as soon as the lister hands over a count.
    lister.SetView(ours.view.get());
    lister.Abort();
    lister.ResetCounters();
    lister.QueueFolder(text::FileNameToWide(folder), 0, true);
    lister.SignalStart();
    lister.RunPendingJob();
    // If the tree still has no root nodes after the job, t0 stays 0 and that run records 0 ms for
    // first rows.
    if (!painted && ours.tree.RootNodeCount() > 0) {
      ours.Paint();
      t0 = since();
      painted = true;
    }
    // The second paint, after FolderListed, is what the sorted figure measures, counted from the
    // same start as first rows.
    ours.view->FolderListed(lister.FileCount(), lister.ByteTotal());
    ours.Paint();
    first.push_back(t0);
    sorted.push_back(since());
  }
  std::sort(first.begin(), first.end());
  std::sort(sorted.begin(), sorted.end());
  // Index 2 is the median of the five runs.
  figures.firstRows = first[2];
  figures.sorted = sorted[2];
  // The folder is single-quoted for the shell and output is discarded. The std::system time
  // includes shell start-up, and MedianMs repeats it five times.
  const std::string command = "find '" + folder + "' -maxdepth 1 -type f > /dev/null";
  figures.find = MedianMs([&] { std::system(command.c_str()); });
  return figures;
}

void PrintSummary() {
  Ours ours;
  FillRows(ours.list, kRows);
  // Both views read the same list, so they paint identical rows and texts.
  Peer peer(ours.list);
  ours.tree.Header().SetSortColumn(fcFileName);
  const double ourShow = MedianMs([&] { ours.FirstShow(); });
  const double peerShow = MedianMs([&] { peer.FirstShow(); });

  // Scrolling: a notch per frame from the top, full repaints.
  ours.tree.WheelScrollLinesOverride = 3;
  // Scrolling starts from the top, so all 200 frames move through the same rows on every run.
  ours.tree.SetOffsetY(0);
  std::vector<double> ourFrames, peerFrames;
  for (int f = 0; f < 200; ++f)
    ourFrames.push_back(Ms([&] {
      // -120 is one standard wheel notch, which scrolls three lines under the override above.
      VTSupport::ScrollByWheel(&ours.tree, -120);
      ours.Paint();
    }));
  QScrollBar* bar = peer.view.verticalScrollBar();
  bar->setValue(0);
  for (int f = 0; f < 200; ++f)
    peerFrames.push_back(Ms([&] {
      // Three single steps per frame match the three lines per notch on the other side.
      bar->setValue(bar->value() + 3 * bar->singleStep());
      peer.view.viewport()->render(&peer.image);
    }));
  // After sorting, index 100 is the upper median of 200 frames and back() is the worst frame.
  std::sort(ourFrames.begin(), ourFrames.end());
  std::sort(peerFrames.begin(), peerFrames.end());

  std::printf("\nsummary (median ms)               ours     peer   ours/peer\n");
  std::printf("first show 10,000 x 17       %8.2f %8.2f %8.2f\n", ourShow, peerShow,
              ourShow / peerShow);
  std::printf("scroll frame, median         %8.2f %8.2f %8.2f\n", ourFrames[100], peerFrames[100],
              ourFrames[100] / peerFrames[100]);
  std::printf("scroll frame, worst          %8.2f %8.2f %8.2f\n", ourFrames.back(),
              peerFrames.back(), ourFrames.back() / peerFrames.back());
  // The large folder runs first, then 100 files; each ratio divides the view time by the find
  // time.
  for (int files : {kRows, 100}) {
    const SwitchFigures s = FolderSwitch(files);
    std::printf("folder switch %5d, first rows %8.2f   find %8.2f %8.2f\n", files, s.firstRows,
                s.find, s.firstRows / s.find);
    std::printf("folder switch %5d, sorted     %8.2f   find %8.2f %8.2f\n", files, s.sorted, s.find,
                s.sorted / s.find);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Offscreen rendering is forced unless a platform is already set, so the benchmark runs without
  // a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication must exist before any widget is built in the benchmarks or the summary.
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The summary prints after the benchmark table and builds its own views and rows.
  PrintSummary();
  return 0;
}
