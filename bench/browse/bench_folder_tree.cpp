// Expanding a folder of 2,000 subfolders (each holding one subfolder, so
// every child gets its expand button from a real probe) in the folder tree:
// the children are listed, probed, added and sorted naturally. Beside it,
// the floor: the same folder read with readdir and each child opened once
// (what the probe costs at least), without any tree. Target: under 100 ms.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "browse/BrowserFrame.h"
#include "core/TextCodec.h"

using namespace core;

namespace {

// Each folder holds one "inner" subfolder, so all 2,000 children have something for the probe to
// find.
constexpr int kFolders = 2000;

struct Corpus {
  std::string root;
  // mkdtemp replaces the XXXXXX in pattern with a unique suffix, and "big" is the only entry
  // created directly under the root.
  Corpus() {
    char pattern[] = "/tmp/quorvel-bench-XXXXXX";
    root = ::mkdtemp(pattern);
    for (int i = 0; i < kFolders; ++i)
      std::filesystem::create_directories(root + "/big/Folder " + std::to_string(i) + "/inner");
  }
  // The corpus is removed when the function-local static below is destroyed at exit.
  ~Corpus() { std::filesystem::remove_all(root); }
};

// Built on first use and shared by Tree and Floor, so both read the same folders and the corpus is
// created only once per process.
Corpus& TheCorpus() {
  static Corpus c;
  return c;
}

struct Tree {
  shell::ShellEnvironment env;
  std::unique_ptr<shell::PosixFolderEnumerator> enumerator;
  std::unique_ptr<browse::TfmeBrowser> frame;
  treeview::Node* big = nullptr;
  // Home is the corpus root, so after Navigate the first child of the location node is "big", its
  // only subfolder.
  Tree() {
    env.home = text::FileNameToWide(TheCorpus().root);
    enumerator = std::make_unique<shell::PosixFolderEnumerator>(env);
    browse::BrowserDeps deps;
    deps.enumerator = enumerator.get();
    frame = std::make_unique<browse::TfmeBrowser>(nullptr, deps);
    frame->resize(300, 800);
    frame->ResetNodeConfig();
    frame->Navigate(env.home);
    big = frame->vtFolders->GetFirstChild(frame->LocationNode());
  }
  // Collapsing first makes every call do the expansion again.
  void Expand() {
    frame->vtFolders->SetExpanded(big, false);
    frame->vtFolders->SetExpanded(big, true);
  }
};

// The floor lists big, skips names starting with a dot (which covers . and ..), opens each child
// as a directory and reads it to the end, then sorts the names by byte order rather than
// naturally.
void Floor() {
  const std::string folder = TheCorpus().root + "/big";
  DIR* dir = ::opendir(folder.c_str());
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    names.push_back(e->d_name);
    const int fd = ::open((folder + "/" + e->d_name).c_str(), O_RDONLY | O_DIRECTORY);
    DIR* inner = ::fdopendir(fd);
    while (::readdir(inner)) {
    }
    ::closedir(inner);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  benchmark::DoNotOptimize(names.data());
}

void BM_Expand_Tree(benchmark::State& state) {
  Tree tree;
  for (auto _ : state) tree.Expand();
  // Reported after the loop as a check that all 2,000 children were added.
  state.counters["children"] = double(tree.frame->vtFolders->ChildCount(tree.big));
}
BENCHMARK(BM_Expand_Tree)->Unit(benchmark::kMillisecond);

void BM_Expand_Floor(benchmark::State& state) {
  for (auto _ : state) Floor();
}
BENCHMARK(BM_Expand_Floor)->Unit(benchmark::kMillisecond);

template <class F>
double MedianMs(F&& f, int runs = 9) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    f();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// Uses its own Tree, separate from the benchmark's, and its nine timed expansions include the
// first one.
void PrintSummary() {
  Tree tree;
  const double ours = MedianMs([&] { tree.Expand(); });
  const double floor = MedianMs([] { Floor(); });
  std::printf("\nsummary (median ms)            tree    floor  tree/floor  target\n");
  std::printf("expand 2,000 subfolders    %8.2f %8.2f %8.2f      100\n", ours, floor, ours / floor);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The summary is printed after the library has shut down, so it follows the benchmark table.
  PrintSummary();
  return 0;
}
