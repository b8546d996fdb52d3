// Files dragged out of the program: the file list's walked rows, and the
// playing file from the header's file-name label. Drags offer a copy only:
// the status promises one, and a move would let the target take the file
// away. Main thread only.
#pragma once

#include <functional>
#include <string>

#include "browse/DropObject.h"

class QDrag;
namespace forms {
class TAction;
}
namespace forms {
class TPopupMenu;
}
class QMimeData;
class QObject;

namespace browse {

class BrowseHost;
class FileListView;

// The status a drag of `count` files shows.
std::wstring DraggingText(int count);

// Makes the file list's tree drag its rows' existing files; no existing
// file starts no drag and shows nothing.
void AttachFileDrag(FileListView& view, BrowseHost& host);

// The header label's drag: feed it the label's mouse events; a move more
// than 15 pixels from a left press drags the playing file once.
class HeaderFileDrag {
 public:
  using Executor = std::function<Qt::DropAction(QDrag& drag, Qt::DropActions actions)>;
  static constexpr int kThreshold = 15;

  // `source` owns the drags; `executor` runs one (null: QDrag::exec).
  HeaderFileDrag(QObject& source, BrowseHost& host, Executor executor = nullptr);

  void MouseDown(Qt::MouseButton button, int x, int y) { dropSource_.MouseDown(button, x, y); }
  void MouseUp(Qt::MouseButton button) { dropSource_.MouseUp(button); }
  // True when a drag ran.
  bool MouseMove(int x, int y);

 private:
  QObject& source_;
  BrowseHost& host_;
  Executor executor_;
  TDropSource dropSource_;
  TDropObject dropObject_;
};

// The header label's right-click menu "pmHeaderFileName": the three
// playing-file commands (linked to their actions, any may be null), the two
// inert hints and "Dismiss", separated into groups.
struct HeaderFileNameActions {
  forms::TAction* browseToFolder = nullptr;  // actEditBrowseActiveFileFolder
  forms::TAction* exploreFile = nullptr;     // actEditExploreActiveFile
  forms::TAction* exploreFolder = nullptr;   // actEditExploreActiveFileFolder
};
void BuildHeaderFileNameMenu(forms::TPopupMenu& menu, const HeaderFileNameActions& actions);

}  // namespace browse
