// Figures for the tree view with 100,000 rows of 8 columns, side by side
// with a QTreeView over a model that shows the same texts:
//   root count   RootNodeCount = 100,000 / model reset until laid out
//   paint        a full 1000x800 viewport into a QImage, both
//   sort         stable by a text column / stable permutation sort + layoutChanged
//   walk         GetNext over all nodes
//   memory       bytes per uninitialised node with 16 bytes of node data
// After the benchmark table a short summary prints the ratios.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "platform/treeview/TreeView.h"

namespace {

constexpr int kRows = 100000;
constexpr int kColumns = 8;

struct Texts {
  std::vector<std::wstring> wide;  // row * kColumns + column
  std::vector<QString> qt;
  Texts() {
    std::mt19937 rng(42);
    wide.reserve(std::size_t(kRows) * kColumns);
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c) {
        std::wstring s = L"Cell " + std::to_wstring(rng() % 100000) + L" / " + std::to_wstring(c);
        wide.push_back(s);
        qt.push_back(QString::fromStdWString(s));
      }
  }
};

Texts& Data() {
  static Texts t;
  return t;
}

struct FileNodeData {
  std::uint64_t cid;
  std::int32_t position;
};
static_assert(sizeof(FileNodeData) == 16);

void Configure(vt::TreeView& tree) {
  tree.setFrameStyle(0);
  tree.resize(1000, 800);
  tree.SetNodeDataSize(sizeof(FileNodeData));
  for (int c = 0; c < kColumns; ++c) tree.Header().AddColumn(L"Column " + std::to_wstring(c), 125);
  tree.OnInitNode = [&tree](vt::Node*, vt::Node* n, vt::InitStates&) {
    tree.GetNodeData<FileNodeData>(n)->position = std::int32_t(n->Index);
  };
  tree.OnGetText = [&tree](vt::Node* n, int col, vt::TextType, std::wstring& s) {
    s = Data().wide[std::size_t(tree.GetNodeData<FileNodeData>(n)->position) * kColumns + col];
  };
  tree.OnCompareNodes = [&tree](vt::Node* a, vt::Node* b, int col, int& r) {
    const auto& w = Data().wide;
    r = w[std::size_t(tree.GetNodeData<FileNodeData>(a)->position) * kColumns + col].compare(
        w[std::size_t(tree.GetNodeData<FileNodeData>(b)->position) * kColumns + col]);
  };
  tree.show();
}

class PeerModel : public QAbstractTableModel {
 public:
  int rows = 0;
  std::vector<int> order;  // view row -> data row
  int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : rows; }
  int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : kColumns; }
  QVariant data(const QModelIndex& i, int role) const override {
    if (role != Qt::DisplayRole) return {};
    return Data().qt[std::size_t(order[std::size_t(i.row())]) * kColumns + i.column()];
  }
  void Reset(int count) {
    beginResetModel();
    rows = count;
    order.resize(std::size_t(count));
    std::iota(order.begin(), order.end(), 0);
    endResetModel();
  }
  void StableSort(int column) {
    emit layoutAboutToBeChanged();
    const auto& t = Data().qt;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return t[std::size_t(a) * kColumns + column] < t[std::size_t(b) * kColumns + column];
    });
    emit layoutChanged();
  }
};

struct Peer {
  PeerModel model;
  QTreeView view;
  Peer() {
    view.setUniformRowHeights(true);
    view.setRootIsDecorated(false);
    view.setModel(&model);
    view.resize(1000, 800);
    view.show();
  }
};

void Shuffle(vt::TreeView& tree) {
  // Restores a random order so every sort does the full work.
  std::mt19937 rng(7);
  auto compare = tree.OnCompareNodes;
  tree.OnCompareNodes = [&rng](vt::Node*, vt::Node*, int, int& r) { r = int(rng() % 3) - 1; };
  tree.SortTree(0, vt::sdAscending, false);
  tree.OnCompareNodes = compare;
}

void BM_RootCount_Tree(benchmark::State& state) {
  vt::TreeView tree;
  Configure(tree);
  for (auto _ : state) {
    tree.Clear();
    tree.SetRootNodeCount(kRows);
    benchmark::DoNotOptimize(tree.ContentHeight());
  }
}
BENCHMARK(BM_RootCount_Tree)->Unit(benchmark::kMillisecond);

void BM_RootCount_Peer(benchmark::State& state) {
  Peer peer;
  for (auto _ : state) {
    peer.model.Reset(0);
    peer.model.Reset(kRows);
    peer.view.doItemsLayout();
  }
}
BENCHMARK(BM_RootCount_Peer)->Unit(benchmark::kMillisecond);

void BM_Paint_Tree(benchmark::State& state) {
  vt::TreeView tree;
  Configure(tree);
  tree.SetRootNodeCount(kRows);
  QImage image(tree.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter p(&image);
    tree.PaintTree(p, image.rect());
  }
}
BENCHMARK(BM_Paint_Tree)->Unit(benchmark::kMillisecond);

void BM_Paint_Peer(benchmark::State& state) {
  Peer peer;
  peer.model.Reset(kRows);
  QImage image(peer.view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) peer.view.viewport()->render(&image);
}
BENCHMARK(BM_Paint_Peer)->Unit(benchmark::kMillisecond);

void BM_Sort_Tree(benchmark::State& state) {
  vt::TreeView tree;
  Configure(tree);
  tree.SetRootNodeCount(kRows);
  tree.SortTree(1, vt::sdAscending, true);  // initialises every node once
  for (auto _ : state) {
    state.PauseTiming();
    Shuffle(tree);
    state.ResumeTiming();
    tree.SortTree(1, vt::sdAscending, true);
  }
}
BENCHMARK(BM_Sort_Tree)->Unit(benchmark::kMillisecond);

void BM_Sort_Peer(benchmark::State& state) {
  Peer peer;
  peer.model.Reset(kRows);
  std::mt19937 rng(7);
  for (auto _ : state) {
    state.PauseTiming();
    std::shuffle(peer.model.order.begin(), peer.model.order.end(), rng);
    state.ResumeTiming();
    peer.model.StableSort(1);
  }
}
BENCHMARK(BM_Sort_Peer)->Unit(benchmark::kMillisecond);

void BM_GetNextWalk(benchmark::State& state) {
  vt::TreeView tree;
  Configure(tree);
  tree.SetRootNodeCount(kRows);
  for (vt::Node* n = tree.GetFirst(); n; n = tree.GetNext(n)) {
  }
  for (auto _ : state) {
    int count = 0;
    for (vt::Node* n = tree.GetFirst(); n; n = tree.GetNext(n)) ++count;
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_GetNextWalk)->Unit(benchmark::kMillisecond);

void BM_MemoryPerNode(benchmark::State& state) {
  for (auto _ : state) {
    vt::TreeView tree;
    tree.SetNodeDataSize(sizeof(FileNodeData));
    std::size_t before = mallinfo2().uordblks;
    tree.SetRootNodeCount(kRows);
    std::size_t after = mallinfo2().uordblks;
    state.counters["bytes_per_node"] = double(after - before) / kRows;
  }
}
BENCHMARK(BM_MemoryPerNode)->Iterations(1);

template <class F>
double MedianMs(F&& f, int runs = 5) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    auto a = std::chrono::steady_clock::now();
    f();
    t.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

void PrintSummary() {
  vt::TreeView tree;
  Configure(tree);
  Peer peer;
  double ourCount = MedianMs([&] {
    tree.Clear();
    tree.SetRootNodeCount(kRows);
  });
  double peerCount = MedianMs([&] {
    peer.model.Reset(0);
    peer.model.Reset(kRows);
    peer.view.doItemsLayout();
  });
  QImage a(1000, 800, QImage::Format_ARGB32_Premultiplied), b = a;
  double ourPaint = MedianMs([&] {
    QPainter p(&a);
    tree.PaintTree(p, a.rect());
  });
  double peerPaint = MedianMs([&] { peer.view.viewport()->render(&b); });
  tree.SortTree(1, vt::sdAscending, true);
  std::vector<double> sorts;
  for (int i = 0; i < 5; ++i) {
    Shuffle(tree);
    sorts.push_back(MedianMs([&] { tree.SortTree(1, vt::sdAscending, true); }, 1));
  }
  std::sort(sorts.begin(), sorts.end());
  double ourSort = sorts[sorts.size() / 2];
  std::mt19937 rng(7);
  double peerSort = MedianMs([&] {
    std::shuffle(peer.model.order.begin(), peer.model.order.end(), rng);
    peer.model.StableSort(1);
  });
  std::printf("\nsummary (median ms)        tree     peer   peer/tree\n");
  std::printf("root count 100,000     %8.2f %8.2f %8.2f\n", ourCount, peerCount,
              peerCount / ourCount);
  std::printf("paint 1000x800         %8.2f %8.2f %8.2f\n", ourPaint, peerPaint,
              peerPaint / ourPaint);
  std::printf("stable sort by text    %8.2f %8.2f %8.2f\n", ourSort, peerSort, peerSort / ourSort);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary();
  return 0;
}
