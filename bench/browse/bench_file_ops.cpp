// Figures for the file operations and the row paths that feed them:
//   copy        one 256 MiB file, and 2,000 files of 64 KiB, on one file
//               system, beside cp with the same data (targets 1.3x, 1.5x)
//   move        across file systems (the temporary folder to /dev/shm when
//               they differ) beside mv
//   cancel      from the request to the end of the copy of a large file
//               (target 100 ms)
//   clipboard   copy of 10,000 selected rows: walk, existence tests, MIME
//               data (target 50 ms); reading 10,000 URLs (target 20 ms)
//   drag        data for 10,000 rows (target 50 ms)
//   select      by mask over 10,000 rows (target 16.7 ms)
// Each line prints our figure, the peer's (or the target) and the ratio.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "browse/BrowseHost.h"
#include "browse/FileClipboard.h"
#include "browse/FileDrag.h"
#include "browse/FileEditCommands.h"
#include "browse/FileListCells.h"
#include "browse/FileListView.h"
#include "browse/FileSelectForm.h"
#include "core/Hashing.h"
#include "core/TextCodec.h"
#include "platform/shell/FileOperation.h"

using namespace core;
using namespace config;
using namespace audio;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Elapsed time since from on the steady clock, in milliseconds as a double, so sub-millisecond
// parts are kept.
double Ms(Clock::time_point from) {
  return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// Fills one 1 MiB buffer once, then writes it repeatedly until size bytes are out; the last write
// is short when size is not a multiple of 1 MiB, so 64 KiB gives a single 65,536-byte write and
// zero gives an empty file.
void WriteFile(const std::string& path, size_t size) {
  std::string chunk(1 << 20, '\0');
  for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = char(i * 31 + i / 977);
  std::ofstream out(path, std::ios::binary);
  for (size_t left = size; left > 0;) {
    const size_t n = std::min(left, chunk.size());
    out.write(chunk.data(), std::streamsize(n));
    left -= n;
  }
}

// Answers every replace and error question with Cancel, so a timed run never stops to wait for an
// answer.
class Silent : public shell::FileOperationQuestions {
 public:
  shell::ConflictAnswer AskReplace(const std::wstring&) override {
    return shell::ConflictAnswer::Cancel;
  }
  shell::ErrorAnswer AskAfterError(const std::wstring&, const std::wstring&) override {
    return shell::ErrorAnswer::Cancel;
  }
};

// Times one FileTransfer run of a single source into folder; without a cancel flag the transfer
// watches a local flag that nothing sets.
double Transfer(const std::string& source, const std::string& folder, shell::TransferKind kind,
                std::atomic<bool>* cancel = nullptr) {
  Silent questions;
  std::atomic<bool> none{false};
  shell::FileTransfer transfer(shell::RealFileOperationFs(), questions, cancel ? *cancel : none);
  const auto start = Clock::now();
  transfer.Run({source}, folder, kind);
  return Ms(start);
}

// Wall time of the command includes starting the shell; a nonzero status is reported on stderr,
// but the time is still returned and printed.
double Shell(const std::string& command) {
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
  return Ms(start);
}

// The ratio is ours / theirs, so below 1 means ours was faster; for example, 300 ms beside cp's
// 250 ms prints 1.20.
void Line(const char* what, double ours, const char* peer, double theirs) {
  std::printf("%-34s ours %9.2f ms   %-6s %9.2f ms   ratio %5.2f\n", what, ours, peer, theirs,
              ours / theirs);
}

// The order of steps matters: the move step moves the many trees that the copy step left under
// ours and cp, and the cancel step deletes our big.bin copy before copying big again.
void FileFigures(const std::string& root) {
  const std::string big = root + "/src/big.bin";
  const std::string many = root + "/src/many";
  fs::create_directories(many);
  WriteFile(big, 256u << 20);
  // The sync after these writes flushes the sources before any timing, so neither tool is charged
  // for writing them back.
  for (int i = 0; i < 2000; ++i) WriteFile(many + "/f" + std::to_string(i) + ".wav", 64 << 10);
  ::sync();

  // Each tool gets its own target folder, so neither meets the other's copy.
  for (const char* name : {"ours", "cp"}) fs::create_directories(root + "/" + name);
  const double oursBig = Transfer(big, root + "/ours", shell::TransferKind::Copy);
  // Paths are wrapped in single quotes for the shell, and cp is asked to keep mode and timestamps.
  const double cpBig = Shell("cp --preserve=mode,timestamps '" + big + "' '" + root + "/cp/'");
  Line("copy 256 MiB file", oursBig, "cp", cpBig);
  // The folder itself is copied into ours, giving ours/many, which the move step below takes as
  // its source.
  const double oursMany = Transfer(many, root + "/ours", shell::TransferKind::Copy);
  const double cpMany = Shell("cp -r --preserve=mode,timestamps '" + many + "' '" + root + "/cp/'");
  Line("copy 2,000 files of 64 KiB", oursMany, "cp", cpMany);

  // A move is timed only when stat succeeds on both paths and their st_dev differ; the same device
  // or a failed stat prints the skip line instead.
  struct stat a {}, b {};
  const std::string shm = "/dev/shm/qv_bench_move";
  if (::stat(root.c_str(), &a) == 0 && ::stat("/dev/shm", &b) == 0 && a.st_dev != b.st_dev) {
    fs::create_directories(shm + "/ours");
    fs::create_directories(shm + "/mv");
    const double oursMove = Transfer(root + "/ours/many", shm + "/ours", shell::TransferKind::Move);
    const double mvMove = Shell("mv '" + root + "/cp/many' '" + shm + "/mv/'");
    Line("move 2,000 files across systems", oursMove, "mv", mvMove);
    // The moved trees are removed from /dev/shm once the figure is printed.
    fs::remove_all(shm);
  } else {
    std::printf("move across file systems: no second file system here\n");
  }

  std::atomic<bool> cancel{false};
  // The earlier copy is removed first, so the cancelled copy meets no existing file, which Silent
  // would answer with Cancel.
  fs::remove(root + "/ours/big.bin");
  Clock::time_point asked;
  // The canceller stamps asked just before setting the flag, 30 ms after starting, so stopped is
  // the time from that request until Transfer returns.
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    asked = Clock::now();
    cancel = true;
  });
  Transfer(big, root + "/ours", shell::TransferKind::Copy, &cancel);
  const double stopped = Ms(asked);
  canceller.join();
  Line("cancel inside a large file", stopped, "target", 100.0);
}

// 10,000 listed rows of existing (empty) files on a file list view.
struct RowsFixture : browse::BrowseHost {
  // Writes 10,000 one-byte files that alternate between .aif for even i and .wav for odd i (i = 7
  // gives "take 7.wav"), and appends a row for each with its path key as cid and i as index.
  explicit RowsFixture(const std::string& folder) {
    fs::create_directories(folder);
    FileListData row;
    for (int i = 0; i < 10000; ++i) {
      const std::string name = "take " + std::to_string(i) + (i % 2 ? ".wav" : ".aif");
      std::ofstream(folder + "/" + name).put('x');
      row.SetFileInfo(text::FileNameToWide(folder + "/"), text::FileNameToWide(name), 1);
      row.cid = hashing::MakePathKey(row.GetFullPath());
      row.index = i;
      list.Append(row);
    }
    // One header column for each file list column, plus multi-select, so the SelectAll at the end
    // can select every row.
    for (int i = 0; i < browse::fcColumnCount; ++i) tree.Header().AddColumn(L"", 60);
    tree.TreeOptions.SelectionOptions += treeview::toMultiSelect;
    tree.OptionsChanged();
    browse::FileListViewDeps deps;
    deps.fileList = &list;
    view = std::make_unique<browse::FileListView>(tree, *this, deps);
    view->BeginUpdate();
    view->Clear();
    // One root node for each of the 10,000 appended rows; with all of them selected, each
    // benchmark below works on a full 10,000-row selection.
    view->SetRootNodeCount(10000);
    view->EndUpdate();
    tree.SelectAll();
  }
  // These host callbacks do nothing or return empty values; the benchmarks use the fixture only as
  // the host the view and commands are built on.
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

  SharedFileList list;
  treeview::TreeView tree;
  std::unique_ptr<browse::FileListView> view;
};

// Created in main before the benchmarks run and deleted before the file figures; every BM_
// function below dereferences it.
RowsFixture* g_rows = nullptr;

void BM_ClipboardCopy10k(benchmark::State& state) {
  // Each iteration copies the whole 10,000-row selection to the clipboard.
  browse::FileEditCommands commands(*g_rows->view, *g_rows);
  for (auto _ : state) benchmark::DoNotOptimize(commands.CopySelectedToClipboard(false));
}
BENCHMARK(BM_ClipboardCopy10k)->Unit(benchmark::kMillisecond);

void BM_ReadUrls10k(benchmark::State& state) {
  // The paths need not exist; the MIME data is built once outside the loop, so only
  // ReadFileMimeData is timed.
  std::vector<std::wstring> paths;
  for (int i = 0; i < 10000; ++i) paths.push_back(L"/music/take " + std::to_wstring(i) + L".wav");
  std::unique_ptr<QMimeData> data(browse::MakeFileMimeData(paths, browse::ClipboardEffect::Copy));
  for (auto _ : state) benchmark::DoNotOptimize(browse::ReadFileMimeData(data.get()).paths.size());
}
BENCHMARK(BM_ReadUrls10k)->Unit(benchmark::kMillisecond);

void BM_DragData10k(benchmark::State& state) {
  // Drag handling is attached once; each iteration builds a new data object through the tree and
  // deletes it, so both building and freeing are in the figure.
  browse::AttachFileDrag(*g_rows->view, *g_rows);
  for (auto _ : state) {
    QMimeData* data = nullptr;
    g_rows->tree.OnCreateDataObject(data);
    delete data;
  }
}
BENCHMARK(BM_DragData10k)->Unit(benchmark::kMillisecond);

void BM_SelectByMask10k(benchmark::State& state) {
  // "*.wav", with case ignored, matches the 5,000 odd-numbered rows.
  browse::FileMask mask(L"*.wav", browse::FileMask::Case::Insensitive);
  for (auto _ : state) benchmark::DoNotOptimize(browse::SelectRowsByMask(*g_rows->view, 1, mask));
}
BENCHMARK(BM_SelectByMask10k)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Uses the offscreen platform unless the caller chose one, so no display is needed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The process id in the folder name keeps parallel runs apart.
  const std::string root = fs::temp_directory_path().string() + "/qv_bench_file_ops_" +
                           std::to_string(::getpid());
  // The row fixture exists only for the library benchmarks; its files stay under root until the
  // final remove_all.
  g_rows = new RowsFixture(root + "/rows");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // The library prints only our times, so the targets are printed once afterwards.
  std::printf("targets: clipboard 50 ms, URLs 20 ms, drag 50 ms, select 16.7 ms\n");
  delete g_rows;
  FileFigures(root);
  fs::remove_all(root);
  benchmark::Shutdown();
  return 0;
}
