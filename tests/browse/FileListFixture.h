// Shared pieces of the file list tests: rows, a list of them on a tree,
// and a host that records what the views ask of the main window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "audio/FileList.h"
#include "browse/BrowseHost.h"
#include "browse/FileListView.h"
#include "core/Hashing.h"
#include "platform/treeview/TreeView.h"

using namespace core;
using namespace config;
using namespace audio;

namespace filelisttest {

struct Play {
  std::wstring path;
  int mode;
};

struct Notice {
  int kind;
  std::wstring text;
  int ms;
};

class RecordingHost : public browse::BrowseHost {
 public:
  bool PlayFile(const std::wstring& path, int mode, int, double) override {
    plays.push_back({path, mode});
    streamPath = path;
    streamState = 1;  // playing
    // The play routine makes the file the current one.
    if (view) view->currentFileId = hashing::MakePathKey(path);
    return !path.empty();
  }
  std::wstring CurrentStreamPath() const override { return streamPath; }
  uint32_t CurrentStreamState() const override { return streamState; }
  void ShowNotification(int kind, const std::wstring& text, int ms) override {
    notices.push_back({kind, text, ms});
  }
  void PushActionFrontAndRun(int type) override { actions.push_back(type); }
  void StopPlayback() override {}
  void FreeStreams() override {}
  QObject* HoveredControl() const override { return hovered; }
  void SetHoveredControl(QObject* control) override { hovered = control; }
  Qt::KeyboardModifiers QueryKeyboardModifiers() const override { return modifiers; }

  browse::FileListView* view = nullptr;
  std::vector<Play> plays;
  std::vector<Notice> notices;
  std::vector<int> actions;
  std::wstring streamPath;
  uint32_t streamState = 0;
  QObject* hovered = nullptr;
  Qt::KeyboardModifiers modifiers;
};

inline FileListData Row(const std::wstring& name, uint64_t size = 1000) {
  FileListData row;
  row.SetFileInfo(L"/music/", name, size);
  row.cid = hashing::MakePathKey(row.GetFullPath());
  row.kind = 1;
  return row;
}

inline void Fill(SharedFileList& list, const std::vector<FileListData>& rows) {
  list.Clear();
  int32_t index = 0;
  for (FileListData row : rows) {
    row.index = index++;
    list.Append(row);
  }
}

// The lister's calls for a listing of the list's rows.
inline void List(browse::FileListView& view, SharedFileList& list) {
  view.BeginUpdate();
  view.Clear();
  view.SetRootNodeCount(uint32_t(list.RowCount()));
  view.EndUpdate();
}

}  // namespace filelisttest
