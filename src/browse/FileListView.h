// The file list view: the shared file list shown as a flat virtual list on
// a tree view ("vtFiles"), one top-level node per row, texts fetched on
// demand and sorted by the header's sort column.
//
// Moving the focus to a row plays it: a plain click, an arrow key or code
// (FocusFileNode, FocusFirstFile, BrowseToPath) start the file through the
// host's PlayFile; Shift-, Ctrl- and right-clicks, Shift with the arrows
// and a click among several selected rows move the focus only. The members
// currentFileId ... selectFirstOnListed carry that state between the view,
// the action processor and the message handlers, which read and write them
// directly.
//
// The folder lister owns the row count and reaches the view only through
// the FileListViewSink calls it has the main thread run. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "audio/FileList.h"
#include "audio/FolderThread.h"
#include "browse/BrowseHost.h"
#include "platform/canvas/ShiftState.h"
#include "platform/treeview/TreeView.h"

namespace forms {
class TAction;
}
class QMimeData;

namespace browse {

// Node data of a file-list node.
struct FileNodeData {
  uint64_t cid = 0;       // 0 until the node is initialised
  int32_t position = -1;  // row position in the shared list
};

// Why the next focus change happens.
enum FocusReason : int32_t {
  kFocusNone = 0,
  kFocusByCode = 1,
  kFocusByKey = 2,
  kFocusByMouse = 3,
};

// The clipboard and recycle actions the list's keys run; any may be null.
struct FileListEditActions {
  forms::TAction* copySelected = nullptr;    // Ctrl+C
  forms::TAction* pasteHere = nullptr;       // Ctrl+V
  forms::TAction* cutSelected = nullptr;     // Ctrl+X
  forms::TAction* deleteSelected = nullptr;  // Ctrl+Delete
};

struct FileListViewDeps {
  audio::SharedFileList* fileList = nullptr;  // null: the program-wide list
  // Queues a tag request (path, request flags, at front, format id). Called
  // with the list lock held; null queues nothing.
  std::function<void(const std::wstring& path, uint16_t flags, bool atFront, uint32_t formatId)>
      enqueueTag;
  // The folder tree navigates to a path (and lists it).
  std::function<void(const std::wstring& path)> navigate;
  // The folder tree fires its location again, so the folder is listed anew.
  std::function<void()> relist;
  // Drops the pending start position and fade-in of a resume or a command
  // line start (a dropped file starts from its beginning).
  std::function<void()> clearPendingStart;
  // The column auto-align check (without warning) after a tag batch.
  std::function<void()> autoAlignColumns;
  // Empties the footer's status line (a listing without files).
  std::function<void()> clearStatus;
  // A file of the list started playing (the recent-locations list takes its folder).
  std::function<void(const std::wstring& path)> played;
  FileListEditActions actions;
};

// Whether a focus change may play the newly focused row.
enum class PlayOnFocus { No, Yes };

class FileListView : public audio::FileListViewSink {
 public:
  FileListView(treeview::TreeView& tree, BrowseHost& host, FileListViewDeps deps = {});
  ~FileListView() override;
  FileListView(const FileListView&) = delete;
  FileListView& operator=(const FileListView&) = delete;

  treeview::TreeView& Tree() { return tree_; }
  audio::SharedFileList& Files() { return *list_; }

  // ---- State shared with the action processor and the message handlers ----
  uint64_t currentFileId = 0;   // the file loaded for playback; 0 = none
  uint64_t pendingFocusId = 0;  // focus (and play) this file's row once initialised
  int32_t focusedListIndex = -1;
  double currentFileDuration = 0.0;
  bool playOnFocus = true;
  int32_t focusReason = kFocusNone;
  canvas::TShiftState keyShiftState;
  canvas::TShiftState mouseShiftState;
  bool selectFirstOnListed = false;

  // ---- FileListViewSink (run on the main thread for the folder lister) ----
  void BeginUpdate() override;
  void Clear() override;
  void SetRootNodeCount(uint32_t count) override;
  void EndUpdate() override;

  // ---- Operations ----
  // The first visible top-level node holding cid, without initialising
  // nodes; null for 0.
  treeview::Node* FindFileNode(uint64_t cid);
  FileNodeData* GetFileNodeData(treeview::Node* node);
  // The current file's node when it is listed, else the focused node.
  treeview::Node* GetCurrentFileNode();
  void FocusFileNode(treeview::Node* node, PlayOnFocus play);
  // A row step of the action processor (next, previous, random row): the
  // row is focused as moved by code, so no key pressed before decides
  // whether it plays; with PlayOnFocus::Yes it plays, also when it held the
  // focus already (Shift+Down moves the focus without playing). It is
  // scrolled into view, centred when asked.
  enum class ScrollTo { Nearest, Centre };
  void StepToRow(treeview::Node* node, PlayOnFocus play, ScrollTo scroll);
  // False when nothing was selected; notify shows "Selection cleared.".
  enum class Notify { No, Yes };
  bool ClearFileSelection(Notify notify);
  // The next (or previous) enabled row from the current file's, wrapping.
  enum class Direction { Backward, Forward };
  void FocusAdjacentFile(Direction direction);
  bool FocusFirstFile();
  // Plays the focused row's file; false when there is none.
  bool PlayFocusedFile(int mode);
  // Plays the file the player holds again; false when it holds none.
  bool PlayActiveFile(int mode, double startFraction);
  // A folder is listed and its first file played; a file's folder is
  // listed and, with selectFile, the file played once its row appears.
  enum class SelectFile { No, Yes };
  bool BrowseToPath(const std::wstring& path, SelectFile selectFile);
  // Lists the current folder again (F5, message 10029).
  void RefreshFileList();

  // ---- Message handlers' view side ----
  // 10022: a listing finished with fileCount files of byteTotal bytes.
  void FolderListed(int fileCount, uint64_t byteTotal);
  // 10025: tags of some rows changed.
  void TagsUpdated();
  // 10026: a tag pass ended.
  void TagBatchDone();

  // The path of a row (folder + file name) read under the list lock; empty
  // for a node without a valid row.
  std::wstring RowPath(treeview::Node* node);

 private:
  // Every play of the list goes here: the host plays, the file becomes the
  // current one and `played` hears of it.
  bool Play(const std::wstring& path, int mode, double startFraction);
  void Wire();
  void InitNode(treeview::Node* node, treeview::InitStates& states);
  void GetText(treeview::Node* node, int column, treeview::TextType type, std::wstring& text);
  void GetImageIndex(treeview::Node* node, treeview::ImageKind kind, int column, bool& ghosted,
                     int& index);
  void CompareNodes(treeview::Node* a, treeview::Node* b, int column, int& result);
  void GetSortKeys(int column, const std::vector<treeview::Node*>& nodes,
                   std::vector<treeview::SortKey>& keys);
  void HeaderClick(int column, canvas::TMouseButton button);
  void FocusChanging(treeview::Node* oldNode, treeview::Node* newNode, bool& allowed);
  void SelectionChanged();
  void KeyAction(int& key, canvas::TShiftState shift, bool& doDefault);
  void MouseDown(canvas::TMouseButton button, canvas::TShiftState shift, int x, int y);
  void DragOver(const QMimeData* data, Qt::DropAction& effect, bool& accept);
  void DragDrop(const QMimeData* data, Qt::DropAction& effect);
  // Whether the play decision of a focus change allows playing.
  bool FocusMayPlay() const;
  void ResortTree(bool doInit);
  treeview::Node* FirstSelectable(Direction direction);

  treeview::TreeView& tree_;
  BrowseHost& host_;
  FileListViewDeps deps_;
  audio::SharedFileList* list_;
};

}  // namespace browse
