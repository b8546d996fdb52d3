/*
 * Runs move, copy and recycle work on a Worker thread while the main thread shows an optional
 * modal ProgressDialog. The work function gets the cancel flag and a CurrentItem; it publishes
 * each item's path, and the dialog's 15 ms timer takes it under a mutex and shows it.
 * SynchronizedQuestions shows the transfer's message boxes through TThread::Synchronize. RunWorker
 * calls WaitFor before it reads the result, then folds the abort flag into ok and into the report.
 */
#include "platform/shell/FileOperationRunner.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>

#include "core/Paths.h"
#include "core/Precondition.h"
#include "core/TextCodec.h"
#include "platform/forms/Dialogs.h"
#include "platform/shell/FileOperation.h"
#include "platform/threads/Thread.h"

#define QV_SHELL_MAIN_THREAD() QV_CHECK(threads::IsMainThread(), "main thread only")

namespace shell {

using namespace core;
using namespace forms;
using namespace threads;

namespace {

// Asks on the main thread while the worker waits; a quitting program
// answers Cancel.
class SynchronizedQuestions : public FileOperationQuestions {
 public:
  // Any result other than Yes or No becomes Cancel, including the IDCANCEL left in place when the
  // box sets nothing.
  ConflictAnswer AskReplace(const std::wstring& target) override {
    int answer = IDCANCEL;
    std::wstring text = L"\"" + target +
                        L"\" already exists.\n\nReplace it? Yes replaces it, No skips this file.";
    // The box runs through Synchronize; answer is read only after that call returns.
    TThread::Synchronize(
        [&] { answer = forms::MessageBox(text, L"Confirm", MB_YESNOCANCEL | MB_ICONQUESTION); });
    if (answer == IDYES) return ConflictAnswer::Replace;
    return answer == IDNO ? ConflictAnswer::Skip : ConflictAnswer::Cancel;
  }

  ErrorAnswer AskAfterError(const std::wstring& item, const std::wstring& reason) override {
    int answer = IDCANCEL;
    std::wstring text = L"\"" + item + L"\": " + reason + L"\n\nOK skips it, Cancel stops.";
    TThread::Synchronize(
        [&] { answer = forms::MessageBox(text, L"Error", MB_OKCANCEL | MB_ICONERROR); });
    // Only OK skips the item; Cancel or closing the box stops the whole transfer.
    return answer == IDOK ? ErrorAnswer::Skip : ErrorAnswer::Cancel;
  }
};

// One type serves both jobs: a transfer fills report, a recycle fills recycled, and the other
// keeps its defaults.
struct WorkResult {
  bool ok = false;
  bool aborted = false;
  TransferReport report;   // of a move or copy
  RecycleReport recycled;  // of a recycle
  bool started = true;     // false: the worker could not start
};

// The item the worker is at: published by the worker, taken by the dialog.
class CurrentItem {
 public:
  // Only the latest item is kept; items published between two polls are overwritten and never
  // shown.
  void Publish(std::wstring item) {
    std::lock_guard<std::mutex> lock(mutex_);
    item_ = std::move(item);
    changed_ = true;
  }
  // True (and the item) once per change.
  bool Take(std::wstring& item) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!changed_) return false;
    changed_ = false;
    item = item_;
    return true;
  }

 private:
  std::mutex mutex_;
  std::wstring item_;
  bool changed_ = false;
};

using Work = std::function<WorkResult(const std::atomic<bool>& cancel, CurrentItem& item)>;

class Worker : public TThread {
 public:
  explicit Worker(Work work) : work_(std::move(work)) {}
  // The destructor calls WaitFor, so the members the thread uses are not destroyed under it.
  ~Worker() override { WaitFor(); }
  std::atomic<bool> cancel{false};
  CurrentItem item;
  WorkResult result;  // read after WaitFor

 protected:
  void Execute() override {
    result = work_(cancel, item);
    // A cancel or quit marks the result aborted even when the work returned without noticing it,
    // for example after its last item.
    result.aborted = result.aborted || cancel.load() || QuitRequested();
  }

 private:
  Work work_;
};

// Shown text of a path: bytes that are not UTF-8 show as U+FFFD.
QString DisplayText(const std::wstring& text) {
  std::wstring shown = text;
  // Each code unit in 0xDC80..0xDCFF is shown as U+FFFD; only this display copy changes.
  for (wchar_t& c : shown)
    if (c >= 0xDC80 && c <= 0xDCFF) c = 0xFFFD;
  return QString::fromStdWString(shown);
}

// The item's name, and below it the folder it is in.
QString ItemText(const std::wstring& item) {
  std::wstring folder = GetFolderPart(item);
  // A trailing slash is dropped unless the folder is just "/": "/home/u/" becomes "/home/u".
  if (folder.size() > 1 && folder.back() == L'/') folder.pop_back();
  return DisplayText(GetFileNamePart(item)) + QLatin1Char('\n') + DisplayText(folder);
}

// Stays up until the worker ends; Cancel and closing only ask it to stop.
class ProgressDialog : public QDialog {
 public:
  ProgressDialog(const std::wstring& title, Worker& worker) : worker_(worker) {
    setWindowTitle(QString::fromStdWString(title));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel(QString::fromStdWString(title), this);
    itemLabel_ = new QLabel(this);
    itemLabel_->setObjectName(QStringLiteral("labItem"));
    // Plain text keeps names containing < or & from being read as rich text.
    itemLabel_->setTextFormat(Qt::PlainText);
    itemLabel_->setMinimumWidth(360);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(label_);
    layout->addWidget(itemLabel_);
    layout->addWidget(cancel);
    connect(cancel, &QPushButton::clicked, this, &ProgressDialog::reject);
    connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
    // Every 15 ms Poll shows the newest item and closes the dialog once the worker has finished.
    timer_.start(15);
  }

  // Cancel, Escape and closing the window all end in reject; overriding it keeps the dialog open
  // and only raises the flag, so the dialog stays until Poll sees the worker finished.
  void reject() override {
    worker_.cancel.store(true, std::memory_order_release);
    label_->setText(QStringLiteral("Cancelling..."));
  }

 private:
  void Poll() {
    std::wstring item;
    if (worker_.item.Take(item)) itemLabel_->setText(ItemText(item));
    // accept ends the exec call in RunWorker.
    if (worker_.Finished()) accept();
  }

  Worker& worker_;
  QLabel* label_;
  QLabel* itemLabel_;
  QTimer timer_;
};

// When the thread cannot start, it returns a result with started false, which callers use to count
// every file failed.
WorkResult RunWorker(const std::wstring& title, const FileOperationOptions& options, Work work) {
  QV_SHELL_MAIN_THREAD();
  Worker worker(std::move(work));
  if (!worker.Start()) {
    WorkResult none;
    none.started = false;
    return none;
  }
  if (options.progress == ShowProgress::Yes) {
    ProgressDialog dialog(title, worker);
    // A worker that is already finished skips the dialog, which would otherwise show until the
    // first timer tick.
    if (!worker.Finished()) dialog.exec();
  }
  // Waits for the worker before its result is copied; with ShowProgress::No this is the only wait.
  worker.WaitFor();
  WorkResult result = worker.result;
  // ok holds only when the work reported success and nothing aborted it.
  result.ok = result.ok && !result.aborted;
  result.report.aborted = result.aborted;
  return result;
}

std::vector<std::string> ToBytes(const std::vector<std::wstring>& files) {
  std::vector<std::string> bytes;
  bytes.reserve(files.size());
  for (const std::wstring& file : files) bytes.push_back(text::FileNameFromWide(file));
  return bytes;
}

}  // namespace

TransferReport MoveOrCopyFiles(const std::vector<std::wstring>& files,
                               const std::wstring& folder, bool move,
                               const FileOperationOptions& options) {
  // The test seam from the options, or the shared real one when it is null.
  FileOperationFs& fs = options.fs ? *options.fs : RealFileOperationFs();
  std::vector<std::string> sources = ToBytes(files);
  std::string target = text::FileNameFromWide(folder);
  TransferKind kind = move ? TransferKind::Move : TransferKind::Copy;
  // The lambda captures by reference; RunWorker waits for the worker before returning, so sources,
  // target, fs and kind outlive it.
  WorkResult result = RunWorker(move ? kMovingTitle : kCopyingTitle, options,
                                [&](const std::atomic<bool>& cancel, CurrentItem& item) {
                                  // Questions and transfer are built on the worker thread, fresh
                                  // for each run.
                                  SynchronizedQuestions questions;
                                  FileTransfer transfer(fs, questions, cancel);
                                  transfer.SetItemObserver([&item](const std::string& path) {
                                    item.Publish(text::FileNameToWide(path));
                                  });
                                  TransferReport report = transfer.Run(sources, target, kind);
                                  // ok is true when every item reached the target; aborted is
                                  // combined later with the worker's own cancel check.
                                  return WorkResult{report.allDone(), report.aborted, report};
                                });
  // Nothing ran: every file is where it was.
  if (!result.started) result.report.failed = static_cast<int>(files.size());
  return result.report;
}

RecycleReport RecycleFiles(const std::vector<std::wstring>& files,
                           const FileOperationOptions& options) {
  FileOperationFs& fs = options.fs ? *options.fs : RealFileOperationFs();
  WorkResult result =
      RunWorker(kRecyclingTitle, options, [&](const std::atomic<bool>& cancel, CurrentItem& item) {
        WorkResult work;
        for (const std::wstring& file : files) {
          // Checked before each file, so a cancel stops between files and never inside a
          // MoveToTrash call.
          if (cancel.load() || QuitRequested()) {
            work.aborted = true;
            break;
          }
          item.Publish(file);
          // Any nonzero result counts the file as failed; nothing is retried.
          if (fs.MoveToTrash(text::FileNameFromWide(file)) == 0)
            ++work.recycled.recycled;
          else
            ++work.recycled.failed;
        }
        return work;
      });
  RecycleReport report = result.recycled;
  report.aborted = result.aborted;
  // Nothing ran: every file is where it was.
  if (!result.started) report.failed = static_cast<int>(files.size());
  return report;
}

}  // namespace shell
