// Figures for the tree view with 100,000 rows of 8 columns, side by side
// with a QTreeView over a model that shows the same texts:
//   root count   RootNodeCount = 100,000 / model reset until laid out
//   paint        a full 1000x800 viewport into a QImage, both
//   sort         stable by a text column (keys handed over once, and through
//                the comparison handler) / stable permutation sort + layoutChanged
//   walk         GetNext over all nodes
//   memory       bytes per uninitialised node with 16 bytes of node data
// After the benchmark table each measure prints ours beside its peer and
// the ratio on one line, the two sides alternating in every round.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "PeerCompare.h"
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

void Configure(treeview::TreeView& tree) {
  tree.setFrameStyle(0);
  tree.resize(1000, 800);
  tree.SetNodeDataSize(sizeof(FileNodeData));
  for (int c = 0; c < kColumns; ++c) tree.Header().AddColumn(L"Column " + std::to_wstring(c), 125);
  tree.OnInitNode = [&tree](treeview::Node*, treeview::Node* n, treeview::InitStates&) {
    tree.GetNodeData<FileNodeData>(n)->position = std::int32_t(n->Index);
  };
  tree.OnGetText = [&tree](treeview::Node* n, int col, treeview::TextType, std::wstring& s) {
    s = Data().wide[std::size_t(tree.GetNodeData<FileNodeData>(n)->position) * kColumns + col];
  };
  // Like the peer's comparison, the texts are looked up once, not per call.
  tree.OnCompareNodes = [&tree, &w = Data().wide](treeview::Node* a, treeview::Node* b, int col,
                                                  int& r) {
    r = w[std::size_t(tree.GetNodeData<FileNodeData>(a)->position) * kColumns + col].compare(
        w[std::size_t(tree.GetNodeData<FileNodeData>(b)->position) * kColumns + col]);
  };
  // What a list does to sort fast: each row's text handed over once.
  tree.OnGetSortKeys = [&tree, &w = Data().wide](int col, const std::vector<treeview::Node*>& nodes,
                                                 std::vector<treeview::SortKey>& keys,
                                                 treeview::SortTextCompare&) {
    for (std::size_t i = 0; i < nodes.size(); ++i)
      keys[i].text =
          w[std::size_t(tree.GetNodeData<FileNodeData>(nodes[i])->position) * kColumns + col];
    return true;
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
  void SetOrder(const std::vector<int>& rowsInOrder) {
    beginResetModel();
    order = rowsInOrder;
    rows = int(order.size());
    endResetModel();
  }
  // What QTreeView::sortByColumn asks for: a stable sort of the rows.
  void sort(int column, Qt::SortOrder how) override {
    if (column < 0) return;
    emit layoutAboutToBeChanged();
    const auto& t = Data().qt;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      const QString& x = t[std::size_t(a) * kColumns + column];
      const QString& y = t[std::size_t(b) * kColumns + column];
      return how == Qt::AscendingOrder ? x < y : y < x;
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

void BM_GetNextWalk(benchmark::State& state) {
  treeview::TreeView tree;
  Configure(tree);
  tree.SetRootNodeCount(kRows);
  for (treeview::Node* n = tree.GetFirst(); n; n = tree.GetNext(n)) {
  }
  for (auto _ : state) {
    int count = 0;
    for (treeview::Node* n = tree.GetFirst(); n; n = tree.GetNext(n)) ++count;
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_GetNextWalk)->Unit(benchmark::kMillisecond);

void BM_MemoryPerNode(benchmark::State& state) {
  for (auto _ : state) {
    treeview::TreeView tree;
    tree.SetNodeDataSize(sizeof(FileNodeData));
    std::size_t before = mallinfo2().uordblks;
    tree.SetRootNodeCount(kRows);
    std::size_t after = mallinfo2().uordblks;
    state.counters["bytes_per_node"] = double(after - before) / kRows;
  }
}
BENCHMARK(BM_MemoryPerNode)->Iterations(1);

// Puts the rows of both sides into the same order: row i shows data row
// order[i]. Untimed; the tree's nodes stay initialised.
void ApplyOrder(treeview::TreeView& tree, const std::vector<int>& order) {
  std::size_t i = 0;
  for (treeview::Node* n = tree.GetFirst(); n; n = tree.GetNextSibling(n))
    tree.GetNodeData<FileNodeData>(n)->position = order[i++];
}

std::vector<int> Shuffled(unsigned seed) {
  std::vector<int> order(kRows);
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), std::mt19937(seed));
  return order;
}

void CompareRootCount() {
  benchpeer::Options o;
  o.goal = 1.0;
  treeview::TreeView tree;
  Configure(tree);
  Peer peer;
  // Steady: the list shown before had every node initialised (as after a
  // sort or a walk over all rows); the new count frees them first.
  auto f0 = benchpeer::Alternate(
      o,
      [&] {
        for (treeview::Node* n = tree.GetFirst(); n; n = tree.GetNextSibling(n))
          tree.ValidateNode(n);
      },
      [&] {
        tree.Clear();
        tree.SetRootNodeCount(kRows);
        benchmark::DoNotOptimize(tree.ContentHeight());
      },
      [] {},
      [&] {
        peer.model.Reset(0);
        peer.model.Reset(kRows);
        peer.view.doItemsLayout();
      });
  benchpeer::Print("root count 100,000 (steady, initialised)", f0, o,
                   "QTreeView model reset + layout");
  // First time: a fresh view each round, made before timing.
  std::unique_ptr<treeview::TreeView> freshTree;
  std::unique_ptr<Peer> freshPeer;
  auto f = benchpeer::Alternate(
      o,
      [&] {
        freshTree.reset();
        freshTree = std::make_unique<treeview::TreeView>();
        Configure(*freshTree);
      },
      [&] {
        freshTree->SetRootNodeCount(kRows);
        benchmark::DoNotOptimize(freshTree->ContentHeight());
      },
      [&] {
        freshPeer.reset();
        freshPeer = std::make_unique<Peer>();
      },
      [&] {
        freshPeer->model.Reset(kRows);
        freshPeer->view.doItemsLayout();
      });
  benchpeer::Print("root count 100,000 (first time)", f, o, "fresh QTreeView reset + layout");
}

void ComparePaint() {
  benchpeer::Options o;
  treeview::TreeView tree;
  Configure(tree);
  tree.SetRootNodeCount(kRows);
  Peer peer;
  peer.model.Reset(kRows);
  QImage a(1000, 800, QImage::Format_ARGB32_Premultiplied), b = a;
  benchpeer::Compare(
      "paint 1000x800", "QTreeView viewport render", o,
      [&] {
        QPainter p(&a);
        tree.PaintTree(p, a.rect());
      },
      [&] { peer.view.viewport()->render(&b); });
}

// Both sides sort the same shuffled permutation (one seed) by column 1.
void CompareSort() {
  benchpeer::Options o;
  o.goal = 1.0;
  treeview::TreeView tree;
  Configure(tree);
  tree.SetRootNodeCount(kRows);
  tree.SortTree(1, treeview::sdAscending, true);  // initialises every node once
  Peer peer;
  peer.model.Reset(kRows);
  const std::vector<int> shuffled = Shuffled(7);
  auto prepareTree = [&] { ApplyOrder(tree, shuffled); };
  auto runTree = [&] { tree.SortTree(1, treeview::sdAscending, true); };
  auto preparePeer = [&] {
    peer.model.SetOrder(shuffled);
    peer.view.sortByColumn(-1, Qt::AscendingOrder);
  };
  auto runPeer = [&] { peer.view.sortByColumn(1, Qt::AscendingOrder); };
  auto f = benchpeer::Alternate(o, prepareTree, runTree, preparePeer, runPeer);
  benchpeer::Print("stable sort by text, shuffled", f, o, "QTreeView sortByColumn");
  // Sorted order after both: the same permutation.
  std::vector<int> ours;
  for (treeview::Node* n = tree.GetFirst(); n; n = tree.GetNextSibling(n))
    ours.push_back(tree.GetNodeData<FileNodeData>(n)->position);
  if (ours != peer.model.order) std::printf("  WARNING: the two sides sorted differently\n");

  // The same without keys: the comparison handler for every comparison.
  auto keys = std::exchange(tree.OnGetSortKeys, nullptr);
  f = benchpeer::Alternate(o, prepareTree, runTree, preparePeer, runPeer);
  benchpeer::Print("stable sort by text, shuffled, handler", f, o, "QTreeView sortByColumn");
  tree.OnGetSortKeys = keys;

  std::vector<int> natural(kRows);
  std::iota(natural.begin(), natural.end(), 0);
  f = benchpeer::Alternate(
      o, [&] { ApplyOrder(tree, natural); }, runTree,
      [&] {
        peer.model.SetOrder(natural);
        peer.view.sortByColumn(-1, Qt::AscendingOrder);
      },
      runPeer);
  benchpeer::Print("stable sort by text, natural order", f, o, "QTreeView sortByColumn");

  // The same through a sorting proxy, as a second peer.
  PeerModel source;
  source.Reset(kRows);
  QSortFilterProxyModel proxy;
  proxy.setSourceModel(&source);
  QTreeView proxyView;
  proxyView.setUniformRowHeights(true);
  proxyView.setRootIsDecorated(false);
  proxyView.setModel(&proxy);
  proxyView.resize(1000, 800);
  proxyView.show();
  f = benchpeer::Alternate(
      o, prepareTree, runTree,
      [&] {
        proxy.sort(-1);
        source.SetOrder(shuffled);
      },
      [&] { proxyView.sortByColumn(1, Qt::AscendingOrder); });
  benchpeer::Print("stable sort by text, shuffled", f, o, "QSortFilterProxyModel sortByColumn");
}

void PrintSummary() {
  std::printf("\nours beside the peer (best of %d, alternating; ratio = ours / peer)\n",
              benchpeer::Options{}.rounds);
  CompareRootCount();
  ComparePaint();
  CompareSort();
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
