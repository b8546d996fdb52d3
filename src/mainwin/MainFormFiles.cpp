// Files in and out of the window: the file list's cut, copy, paste and
// recycle actions, the desktop's file manager behind the explore and
// properties commands, drags out of the list and the header's file-name
// label, selecting rows by mask and recycling the marked files. The
// commands are light objects over the file list's view, made per call, so
// they never outlive the view.
#include <QPoint>

#include "browse/BrowserFrame.h"
#include "browse/FileDrag.h"
#include "browse/FileEditCommands.h"
#include "browse/FileListView.h"
#include "browse/FileSelectForm.h"
#include "browse/MarkedFiles.h"
#include "browse/ShellCommands.h"
#include "browse/VTSupport.h"
#include "mainwin/MainForm.h"
#include "platform/desktop/FileManager1.h"
#include "platform/forms/Menus.h"
#include "storage/Storages.h"

namespace mainwin {

using namespace canvas;
using namespace forms;
using namespace storage;
using namespace audio;
using namespace browse;

// Lazily created side state for the window's file commands; `AttachFileCommands` fills it in. It
// supplies a default file manager if none was injected, builds the header drag and the header
// menu, adds the marked-files items, and hooks the file list's drag once. Every action then does
// nothing when there is no file list. Otherwise it builds a command object over `FileList()` for
// that one call and passes it dependencies built at that moment. The shell callbacks hold only a
// `QPointer` to the window, so a callback that runs after the window is gone does nothing.
class TfrmMain::FilesSide {
 public:
  // Injected through `SetFileManager`, or set to the D-Bus manager by `AttachFileCommands` when
  // still empty. It is handed to the shell commands as a raw pointer, which is null if neither has
  // run yet.
  std::unique_ptr<desktop::FileManager1> fileManager;
  // Built only once `labHeaderFileName` exists; the label's mouse handlers skip the drag while
  // this is null.
  std::unique_ptr<browse::HeaderFileDrag> headerDrag;
  // Makes `AttachFileDrag` run at most once per file list; `AdoptFileListForTesting` clears it so
  // the new view gets hooked.
  bool attached = false;
};

void TfrmMain::FilesSideDeleter::operator()(FilesSide* side) const { delete side; }

// Created on first use, so any handler may reach the side state before `AttachFileCommands` has
// run.
TfrmMain::FilesSide& TfrmMain::Files() {
  if (!filesSide_) filesSide_.reset(new FilesSide);
  return *filesSide_;
}

namespace {

// The folder tree's focused folder: "" for none or a node without a path.
std::wstring FocusedBrowserFolder(QWidget* frame) {
  auto* browser = dynamic_cast<browse::TfmeBrowser*>(frame);
  if (!browser || !browser->vtFolders) return {};
  treeview::Node* node = VTSupport::GetFirstSelectedOrFocused(browser->vtFolders);
  browse::FolderNodeData* data = node ? browser->Data(node) : nullptr;
  // Only absolute paths count: a node whose path is empty or does not start with '/' yields "".
  if (!data || data->path.empty() || data->path[0] != L'/') return {};
  return data->path;
}

// True when the list has a selected or focused row; false for a null view.
bool HasRowToWalk(browse::FileListView* view) {
  return view && VTSupport::GetFirstSelectedOrFocused(&view->Tree()) != nullptr;
}

}  // namespace

// Calling this before `AttachFileCommands` keeps the injected manager, since the D-Bus default is
// only made when the slot is empty.
void TfrmMain::SetFileManager(std::unique_ptr<desktop::FileManager1> manager) {
  Files().fileManager = std::move(manager);
}

void TfrmMain::AdoptFileListForTesting(std::unique_ptr<browse::FileListView> view) {
  fileListView_ = std::move(view);
  // Clearing the flag before attaching makes the drag hook the newly adopted view instead of
  // returning early.
  Files().attached = false;
  AttachFileCommands();
}

void TfrmMain::AttachFileCommands() {
  FilesSide& files = Files();
  if (!files.fileManager) files.fileManager = std::make_unique<desktop::DBusFileManager1>();
  // Tried again on every call, so the drag is built once the label exists.
  if (!files.headerDrag && labHeaderFileName)
    files.headerDrag = std::make_unique<browse::HeaderFileDrag>(*labHeaderFileName, *this);
  // An empty menu is the only case where items are built, so repeated calls do not duplicate the
  // three entries.
  if (pmHeaderFileName && pmHeaderFileName->Items()->Count() == 0)
    browse::BuildHeaderFileNameMenu(
        *pmHeaderFileName,
        {actEditBrowseActiveFileFolder, actEditExploreActiveFile, actEditExploreActiveFileFolder});
  AddMarkedFilesItems();
  // The steps above run on every call; only the drag hookup below is once per list and needs a
  // file list.
  if (files.attached || !FileList()) return;
  files.attached = true;
  browse::AttachFileDrag(*FileList(), *this);
}

// The main menu's hidden "E&XPERIMENTAL" submenu holds the marked-files
// commands; nothing in the program marks files, so it stays out of sight.
void TfrmMain::AddMarkedFilesItems() {
  // Does nothing without the menu button, and does nothing once the recycle item exists, so
  // repeated attaches add one submenu at most.
  if (!pmMenuButton || pmoRecycleMarkedFiles) return;
  auto* submenu = new TMenuItem(this);
  submenu->SetName(L"pmoExperimental");
  submenu->SetCaption(L"E&XPERIMENTAL");
  submenu->SetVisible(false);
  pmMenuButton->Items()->Add(submenu);
  pmoRecycleMarkedFiles = new TMenuItem(this);
  pmoRecycleMarkedFiles->SetName(L"pmoRecycleMarkedFiles");
  pmoRecycleMarkedFiles->SetCaption(L"Recycle marked files");
  pmoRecycleMarkedFiles->OnClick = [this](TObject*) { RecycleMarkedFiles(); };
  submenu->Add(pmoRecycleMarkedFiles);
  auto* clear = new TMenuItem(this);
  clear->SetName(L"pmoClearMarkedFiles");
  clear->SetCaption(L"Clear marked for delete list");
  // This item gets no click handler.
  submenu->Add(clear);
}

// ---- Clipboard and recycling -------------------------------------------------

namespace {

// The hooks are read on each command, so a changed file-operation hook applies from the next cut,
// copy, paste or recycle.
browse::FileEditDeps FileEditDepsNow() {
  browse::FileEditDeps deps;
  deps.operations.fs = GetMainFormHooks().fileOperationFs;
  return deps;
}

}  // namespace

void TfrmMain::actEditCutSelectedExecute(TObject*) {
  if (FileList())
    browse::FileEditCommands(*FileList(), *this, FileEditDepsNow()).CopySelectedToClipboard(true);
}

void TfrmMain::actEditCopySelectedExecute(TObject*) {
  if (FileList())
    browse::FileEditCommands(*FileList(), *this, FileEditDepsNow()).CopySelectedToClipboard(false);
}

void TfrmMain::actEditPasteHereExecute(TObject*) {
  if (FileList())
    browse::FileEditCommands(*FileList(), *this, FileEditDepsNow())
        .PasteHere(FocusedBrowserFolder(fmeBrowser));
}

void TfrmMain::actEditDeleteSelectedExecute(TObject*) {
  if (FileList())
    browse::FileEditCommands(*FileList(), *this, FileEditDepsNow()).RecycleSelectedFiles();
}

// Shared update handler: it enables or disables whichever action asked, and ignores senders that
// are not actions.
void TfrmMain::actEditRowsUpdate(TObject* Sender) {
  if (auto* action = dynamic_cast<TAction*>(Sender)) action->SetEnabled(HasRowToWalk(FileList()));
}

// Returns 0 when there is no file list, otherwise whatever the marked-files recycle returns.
int TfrmMain::RecycleMarkedFiles() {
  if (!FileList()) return 0;
  return browse::MarkedFiles(*FileList(), *this).RecycleMarkedFiles();
}

// ---- The desktop's file manager ------------------------------------------------

namespace {

// The `navigate` and `showBrowserTab` callbacks check the guard first, so they become no-ops if
// the window has been destroyed by the time they run.
browse::ShellDeps ShellDepsFor(TfrmMain& form, desktop::FileManager1* manager) {
  browse::ShellDeps deps;
  deps.fileManager = manager;
  QPointer<TfrmMain> guard(&form);
  deps.navigate = [guard](const std::wstring& folder) {
    if (!guard) return;
    if (browse::TfmeBrowser* browser = guard->FolderBrowser()) browser->Navigate(folder);
  };
  deps.showBrowserTab = [guard] {
    if (guard) guard->ShowBrowserTab();
  };
  return deps;
}

// Returns false without a file list, otherwise the call's result; the shell object lives only for
// this call.
template <class Call>
bool RunShell(TfrmMain& form, desktop::FileManager1* manager, Call call) {
  if (!form.FileList()) return false;
  browse::ShellCommands shell(*form.FileList(), form, ShellDepsFor(form, manager));
  return call(shell);
}

}  // namespace

void TfrmMain::actEditExploreSelectedFilesExecute(TObject*) {
  RunShell(*this, Files().fileManager.get(),
           [&](browse::ShellCommands& s) { return s.ExploreSelectedFiles(); });
}
void TfrmMain::actEditExploreSelectedFileFolderExecute(TObject*) {
  RunShell(*this, Files().fileManager.get(),
           [&](browse::ShellCommands& s) { return s.ExploreSelectedFileFolder(); });
}
void TfrmMain::actEditExploreActiveFileExecute(TObject*) {
  RunShell(*this, Files().fileManager.get(),
           [&](browse::ShellCommands& s) { return s.ExploreActiveFile(); });
}
void TfrmMain::actEditExploreActiveFileFolderExecute(TObject*) {
  RunShell(*this, Files().fileManager.get(),
           [&](browse::ShellCommands& s) { return s.ExploreActiveFileFolder(); });
}
// Nothing while the header shows no file; Ctrl shows the file in the file
// manager instead of browsing to its folder.
void TfrmMain::actEditBrowseActiveFileFolderExecute(TObject*) {
  // Returns early when the label is missing or its caption is empty.
  if (!labHeaderFileName || labHeaderFileName->Caption().empty()) return;
  // The modifier state is read when the action runs, so a click or a menu pick both honour Ctrl.
  const bool ctrl = (QueryKeyboardModifiers() & Qt::ControlModifier) != 0;
  RunShell(*this, Files().fileManager.get(), [&](browse::ShellCommands& s) {
    return ctrl ? s.ExploreActiveFile() : s.BrowseToActiveFolder(true);
  });
}

void TfrmMain::HeaderFileNameClicked(TObject*) {
  // Goes through the action rather than calling the handler, so the empty-caption check and the
  // Ctrl choice apply to header clicks too.
  if (actEditBrowseActiveFileFolder) actEditBrowseActiveFileFolder->Execute();
}
void TfrmMain::pmbExploreFolderClick(TObject*) {
  // Read before the shell call; "" when the tree has no focused folder with an absolute path.
  const std::wstring folder = FocusedBrowserFolder(fmeBrowser);
  RunShell(*this, Files().fileManager.get(),
           [&](browse::ShellCommands& s) { return s.ExploreBrowserFolder(folder); });
}
void TfrmMain::pmbPropertiesClick(TObject*) {
  const std::wstring folder = FocusedBrowserFolder(fmeBrowser);
  RunShell(*this, Files().fileManager.get(),
           [&](browse::ShellCommands& s) { return s.ShowFileProperties(folder); });
}
void TfrmMain::pmfPropertiesClick(TObject*) {
  RunShell(*this, Files().fileManager.get(),
           [&](browse::ShellCommands& s) { return s.ShowSelectedFileProperties(); });
}

// Returns false when there is no file list; otherwise returns the shell command's result.
bool TfrmMain::ExplorePath(const std::wstring& path) {
  return RunShell(*this, Files().fileManager.get(),
                  [&](browse::ShellCommands& s) { return s.ExplorePath(path); });
}

bool TfrmMain::ShowFileProperties(const std::wstring& path) {
  return RunShell(*this, Files().fileManager.get(),
                  [&](browse::ShellCommands& s) { return s.ShowFileProperties(path); });
}

bool TfrmMain::ShowShellContextMenu(const std::wstring& path, QPoint screenPoint) {
  return RunShell(*this, Files().fileManager.get(), [&](browse::ShellCommands& s) {
    return s.ShowShellContextMenu(path, screenPoint);
  });
}

// ---- Selecting by mask -------------------------------------------------------------

int TfrmMain::SelectFilesByMask(int mode) {
  // Returns 0 without a file list; the mode and the configuration are passed through unchanged.
  if (!FileList()) return 0;
  return browse::SelectFilesByMask(*FileList(), mode, Database::Config());
}

// ---- The header label's drag -------------------------------------------------------

namespace {

// Left and right map directly; every other button becomes the middle button.
Qt::MouseButton QtButton(TMouseButton button) {
  switch (button) {
    case mbLeft:
      return Qt::LeftButton;
    case mbRight:
      return Qt::RightButton;
    default:
      return Qt::MiddleButton;
  }
}

}  // namespace

void TfrmMain::labHeaderFileNameMouseDown(TObject*, TMouseButton Button, TShiftState, int X,
                                          int Y) {
  // A right click opens the menu only when the menu exists; otherwise it falls through to the drag
  // like any other button.
  if (Button == mbRight && pmHeaderFileName) {
    // Just below the label, wherever on it the click was.
    const TPoint below = labHeaderFileName->ClientToScreen(TPoint(0, labHeaderFileName->Height()));
    // Records the label as the menu's source before showing it.
    pmHeaderFileName->SetPopupComponent(labHeaderFileName);
    pmHeaderFileName->Popup(below.X, below.Y);
    return;
  }
  // X and Y are passed on as given by the event.
  if (Files().headerDrag) Files().headerDrag->MouseDown(QtButton(Button), X, Y);
}

void TfrmMain::labHeaderFileNameMouseMove(TObject*, TShiftState, int X, int Y) {
  if (Files().headerDrag) Files().headerDrag->MouseMove(X, Y);
}

// The release coordinates are not used; only the button reaches the drag.
void TfrmMain::labHeaderFileNameMouseUp(TObject*, TMouseButton Button, TShiftState, int, int) {
  if (Files().headerDrag) Files().headerDrag->MouseUp(QtButton(Button));
}

}  // namespace mainwin
