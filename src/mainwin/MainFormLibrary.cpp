// The file-list mode button: three layouts (report, report with groups,
// list) shown by the button's glyph and hint and kept with the window's
// settings (the file list itself always shows its report layout); and the
// library view, which hands albums, artists or genres to the folder lister.
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cwctype>

#include "audio/FolderThread.h"
#include "browse/FileListView.h"
#include "browse/VTSupport.h"
#include "controls/PaintControl.h"
#include "core/StrUtils.h"
#include "mainwin/MainForm.h"
#include "platform/treeview/TreeView.h"
#include "render/Theme.h"
#include "storage/LibraryStorage.h"
#include "storage/Storages.h"

namespace mainwin {

using namespace core;
using namespace canvas;
using namespace forms;
using namespace storage;
using namespace audio;
using namespace controls;
using namespace browse;

namespace {

// Indexed by mode 0 to 2, the range SetFileListMode clamps to.
constexpr const wchar_t* kFileListModeHints[] = {L"Report view", L"Report view with groups",
                                                 L"List view"};

// Our own 16 px glyphs: rows of lines (report), rows under group bars
// (groups), two columns of short lines (list).
QImage FileListModeGlyph(int mode) {
  // The transparent ARGB fill lets the button's background show around the lines. y runs 2, 5, 8,
  // 11, 14, so there are five rows. In mode 2 each row is two short lines (x 1–6 and 9–14). In
  // mode 1, rows 2 and 11 become 14×2 blue bars starting one pixel above y, and the other rows are
  // indented to x 3. In mode 0 each row is one full line from x 1 to 14.
  QImage glyph(16, 16, QImage::Format_ARGB32_Premultiplied);
  glyph.fill(Qt::transparent);
  QPainter p(&glyph);
  p.setPen(QColor(0x50, 0x50, 0x50));
  for (int y = 2; y < 15; y += 3) {
    if (mode == 2) {
      p.drawLine(1, y, 6, y);
      p.drawLine(9, y, 14, y);
    } else if (mode == 1 && (y == 2 || y == 11)) {
      p.fillRect(1, y - 1, 14, 2, QColor(0x30, 0x60, 0xA0));
    } else {
      p.drawLine(mode == 1 ? 3 : 1, y, 14, y);
    }
  }
  return glyph;
}

}  // namespace

// The mode wraps: a click from 2 asks for 3 and gets 0, and -1 gives 2. The mode is stored even
// when there is no button to show it.
void TfrmMain::SetFileListMode(int mode) {
  if (mode < 0) mode = 2;
  if (mode > 2) mode = 0;
  fileListMode_ = mode;
  if (!btnFileListMode) return;
  btnFileListMode->SetGlyph(FileListModeGlyph(mode));
  btnFileListMode->SetHint(kFileListModeHints[mode]);
}

void TfrmMain::btnFileListModeClick(TObject*) { SetFileListMode(fileListMode_ + 1); }

// ---- The library view ------------------------------------------------------------

namespace {

// Per-node payload of the library tree. valid is set once OnInitNode has filled the node and
// cleared by OnFreeNode. id is what QueueLibrarySelection hands to the folder lister.
struct LibraryNodeData {
  bool valid = false;
  uint64_t id = 0;
  std::wstring name;
  uint32_t flags = 0;
};

}  // namespace

// category picks the storage list the nodes read: 1 albums, 2 artists, 3 genres, 4 years.
class TfrmMain::LibrarySide {
 public:
  std::unique_ptr<TPaintMenu> categories, letters;
  int category = 0;
};

void TfrmMain::LibrarySideDeleter::operator()(LibrarySide* side) const { delete side; }

// Created on first use, so the returned reference is always valid.
TfrmMain::LibrarySide& TfrmMain::LibraryState() {
  if (!librarySide_) librarySide_.reset(new LibrarySide);
  return *librarySide_;
}

// Null until AttachLibraryView has made the letter menu.
TPaintMenu* TfrmMain::LibraryLetters() { return LibraryState().letters.get(); }

void TfrmMain::AttachLibraryView() {
  // The cover box under the folder tree shows a picture from a fixed path,
  // which we leave out: hidden, it leaves the left panel to the tree.
  if (pbCover) pbCover->SetVisible(false);
  LibrarySide& side = LibraryState();
  // An existing letter menu marks the view as attached, so a later call returns here.
  if (!vtLibrary || side.letters) return;
  // The painted menus pass the boxes' mouse presses on after choosing.
  if (pbLibraryMenu) {
    // The handler reads the button only when a press happens, after the categories menu below has
    // been made.
    pbLibraryMenu->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) {
      FillLibrary(LibraryState().categories->ActiveButtonID());
    };
    side.categories = std::make_unique<TPaintMenu>(pbLibraryMenu, theme_.get());
  }
  if (pbLibraryLetters) {
    pbLibraryLetters->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) {
      JumpToLibraryLetter(LibraryState().letters->ActiveButtonID());
    };
    side.letters = std::make_unique<TPaintMenu>(pbLibraryLetters, theme_.get());
  }
  treeview::TreeView& tree = *vtLibrary;
  // The node data type is set before the callbacks that read it.
  tree.SetNodeDataType<LibraryNodeData>();
  // Each node reads the entry at its index from the list of the current category. For years or an
  // unknown category the name stays empty and the id stays 0, but the node is still marked valid.
  tree.OnInitNode = [this](treeview::Node*, treeview::Node* node, treeview::InitStates&) {
    auto* data = vtLibrary->GetNodeData<LibraryNodeData>(node);
    data->valid = true;
    data->name.clear();
    int64_t id = 0;
    Database::LibraryStorage& library = Database::Library();
    const int index = int(node->Index);
    switch (LibraryState().category) {
      case 1:
        library.GetAlbumAt(index, data->name, id);
        break;
      case 2:
        library.GetArtistAt(index, data->name, id);
        break;
      case 3:
        library.GetGenreAt(index, data->name, id);
        break;
      default:
        break;
    }
    data->id = uint64_t(id);
  };
  // Only normal text shows the name; other text types are left as they are.
  tree.OnGetText = [this](treeview::Node* node, int, treeview::TextType type, std::wstring& text) {
    auto* data = vtLibrary->GetNodeData<LibraryNodeData>(node);
    if (type == treeview::ttNormal && data && data->valid) text = data->name;
  };
  tree.OnFreeNode = [this](treeview::Node* node) {
    auto* data = vtLibrary->GetNodeData<LibraryNodeData>(node);
    data->name.clear();
    data->valid = false;
  };
  // Moving focus in the library restarts the listing of the selection.
  tree.OnFocusChanged = [this](treeview::Node*, int) { QueueLibrarySelection(); };
  // A double-click focuses the file list's first visible row, marked as focus set by code.
  tree.OnDblClick = [this] {
    browse::FileListView* view = FileList();
    if (!view) return;
    treeview::TreeView& files = view->Tree();
    treeview::Node* first = files.GetFirstVisible();
    if (!first) return;
    view->focusReason = browse::kFocusByCode;
    VTSupport::SetFocusedNode(&files, first, true, false);
    files.SetFocus();
  };
}

namespace {

// The letter buttons for the storage's initials: each letter as itself; a
// run of other initials as one "#" before the letters, or one "#" after
// them that ends the row.
std::vector<std::pair<int, std::wstring>> LetterButtons(const std::vector<std::wstring>& initials) {
  // The button id is the initial's character code. For example, initials {"1", "2", "A", "B", "?"}
  // give # (id of '1'), A, B, and # (id of '?'). Because the row ends at the first non-letter
  // after a letter, any letters after that are dropped. Empty entries are skipped.
  std::vector<std::pair<int, std::wstring>> buttons;
  bool letterSeen = false, otherSeen = false;
  for (const std::wstring& entry : initials) {
    if (entry.empty()) continue;
    const wchar_t c = entry[0];
    if (std::iswalpha(wint_t(c))) {
      buttons.emplace_back(int(c), entry);
      letterSeen = true;
    } else if (!letterSeen) {
      if (!otherSeen) buttons.emplace_back(int(c), L"#");
      otherSeen = true;
    } else {
      buttons.emplace_back(int(c), L"#");
      break;
    }
  }
  return buttons;
}

}  // namespace

// The category is stored before SetRootNodeCount, so OnInitNode reads the new list. Years get a
// count but no initials, so their letter row is empty. An unknown category gives 0 nodes, and a
// negative count is clamped to 0.
void TfrmMain::FillLibrary(int category) {
  if (!vtLibrary) return;
  LibrarySide& side = LibraryState();
  vtLibrary->Clear();
  side.category = category;
  Database::LibraryStorage& library = Database::Library();
  std::vector<std::wstring> initials;
  int count = 0;
  switch (category) {
    case 1:
      count = library.GetAlbumCount();
      library.GetAlbumLetters(initials);
      break;
    case 2:
      count = library.GetArtistCount();
      library.GetArtistLetters(initials);
      break;
    case 3:
      count = library.GetGenreCount();
      library.GetGenreLetters(initials);
      break;
    case 4:
      count = library.GetYearCount();
      break;
    default:
      break;
  }
  if (side.letters) {
    side.letters->ClearButtons();
    for (const auto& [id, caption] : LetterButtons(initials)) side.letters->AddButton(id, caption);
    side.letters->Repaint();
  }
  vtLibrary->SetRootNodeCount(uint32_t(std::max(count, 0)));
}

// A "#" button carries the character code of its first initial, so it matches that character. The
// visible nodes are scanned in order, and the first valid name whose uppercase first character
// matches scrolls to the top.
void TfrmMain::JumpToLibraryLetter(int letter) {
  if (!vtLibrary || letter <= 0) return;
  const wchar_t wanted = str::ToUpperChar(wchar_t(letter));
  for (treeview::Node* node = vtLibrary->GetFirstVisible(); node;
       node = vtLibrary->GetNextVisible(node)) {
    auto* data = vtLibrary->GetNodeData<LibraryNodeData>(node);
    if (data && data->valid && !data->name.empty() && str::ToUpperChar(data->name[0]) == wanted) {
      vtLibrary->SetTopNode(node);
      return;
    }
  }
}

// With no selection nothing changes. Otherwise the running listing is aborted, its queue purged
// and its counters reset. Each valid selected node is then queued by its category's id, and the
// lister is signalled once; years queue nothing but still signal.
void TfrmMain::QueueLibrarySelection() {
  if (!folderThread_ || !vtLibrary || !vtLibrary->GetFirstSelected()) return;
  TFolderThread& lister = *folderThread_;
  lister.Abort();
  lister.PurgeQueue();
  lister.ResetCounters();
  const int category = LibraryState().category;
  for (treeview::Node* node = vtLibrary->GetFirstSelected(); node;
       node = vtLibrary->GetNextSelected(node)) {
    auto* data = vtLibrary->GetNodeData<LibraryNodeData>(node);
    if (!data || !data->valid) continue;
    switch (category) {
      case 1:
        lister.QueueAlbum(0, true, data->id);
        break;
      case 2:
        lister.QueueArtist(0, true, data->id);
        break;
      case 3:
        lister.QueueGenre(0, true, data->id);
        break;
      default:
        break;
    }
  }
  lister.SignalStart();
}

}  // namespace mainwin
