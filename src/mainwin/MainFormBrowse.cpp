// The browsing views in the window: the folder tree frame in tabBrowser, the
// file list's view on vtFiles with its columns, painter and menus, the mount
// watcher, and the window's side of the listing, tag and column messages.
#include <QGuiApplication>

#include "audio/FolderThread.h"
#include "audio/TagThread.h"
#include "browse/BrowserFrame.h"
#include "browse/FileListColumns.h"
#include "browse/FileListMenus.h"
#include "browse/FileListPainting.h"
#include "browse/FileListView.h"
#include "browse/FolderTreePaint.h"
#include "controls/CustomScrollBar.h"
#include "core/Paths.h"
#include "i18n/Localization.h"
#include "mainwin/MainForm.h"
#include "mainwin/MainThreadCheck.h"
#include "platform/forms/Menus.h"
#include "platform/messages/AppMessages.h"
#include "platform/shell/MountWatcher.h"
#include "platform/shell/ShellFolder.h"
#include "render/Theme.h"
#include "storage/ConfigKeys.h"
#include "storage/ConfigStorage.h"
#include "storage/Storages.h"

namespace mainwin {

using namespace core;
using namespace canvas;
using namespace forms;
using namespace storage;
using namespace i18n;
using namespace controls;

namespace keys = config_keys;

// The frame's moves into the file list and its shell commands.
namespace {

class BrowseTreeOwner : public browse::FolderTreeOwner {
 public:
  explicit BrowseTreeOwner(TfrmMain& form) : form_(form) {}
  BrowseTreeOwner(const BrowseTreeOwner&) = delete;
  BrowseTreeOwner& operator=(const BrowseTreeOwner&) = delete;
  void FocusAdjacentFile(bool forward) override {
    if (browse::FileListView* view = form_.FileList())
      view->FocusAdjacentFile(forward ? browse::FileListView::Direction::Forward
                                      : browse::FileListView::Direction::Backward);
  }
  // A double click on a folder: its first file plays and the list takes the keys.
  void FocusFirstFile() override {
    browse::FileListView* view = form_.FileList();
    if (!view) return;
    view->FocusFirstFile();
    if (view->Tree().CanFocus()) view->Tree().SetFocus();
  }
  void ExplorePath(const std::wstring& path) override { form_.ExplorePath(path); }
  void ShowFileProperties(const std::wstring& path) override { form_.ShowFileProperties(path); }
  void ShowShellContextMenu(const std::wstring& path, TPoint screen) override {
    form_.ShowShellContextMenu(path, QPoint(screen.X, screen.Y));
  }

 private:
  TfrmMain& form_;
};

// A file's folder as the tree spells folders: no trailing "/" but for the root.
std::wstring FolderOf(const std::wstring& path) {
  std::wstring folder = GetFolderPart(path);
  while (folder.size() > 1 && folder.back() == L'/') folder.pop_back();
  return folder;
}

}  // namespace

struct TfrmMain::BrowseViews {
  std::unique_ptr<shell::PosixFolderEnumerator> enumerator;
  std::unique_ptr<BrowseTreeOwner> treeOwner;
  std::unique_ptr<shell::MountWatcher> mountWatcher;
  std::unique_ptr<browse::FileListColumns> columns;
  std::unique_ptr<browse::FileListPainter> painter;
  std::unique_ptr<browse::FileListActions> actions;
  std::unique_ptr<browse::FileListMenus> menus;
  std::unique_ptr<TPopupMenu> historyMenu;  // the recent locations, made per click
};

void TfrmMain::DeleteBrowseViews(BrowseViews* views) { delete views; }

// ---- Construction and close ------------------------------------------------------------

void TfrmMain::CreateBrowserViews() {
  mainwin::CheckMainThread("TfrmMain::CreateBrowserViews");
  if (GetMainFormHooks().testBuildsBrowserViews) return;
  browseViews_.reset(new BrowseViews);
  BrowseViews& v = *browseViews_;
  v.enumerator =
      std::make_unique<shell::PosixFolderEnumerator>(shell::ShellEnvironment::FromProcess());
  v.treeOwner = std::make_unique<BrowseTreeOwner>(*this);
  browse::BrowserDeps deps;
  deps.host = this;
  deps.owner = v.treeOwner.get();
  deps.config = &Database::Config();
  deps.userContent = &Database::UserContent();
  deps.enumerator = v.enumerator.get();
  deps.folders = browse::SectionFolders::FromEnvironment(v.enumerator->Environment());
  deps.home = v.enumerator->Environment().home;
  fmeBrowser = new browse::TfmeBrowser(tabBrowser, std::move(deps));
  fmeBrowser->SetAlign(alClient);
  fmeBrowser->OnLocation = [this](const browse::LocationEvent& event) { OnFolderLocation(event); };
  browse::InstallFolderTreePainting(*fmeBrowser, theme_.get());
  if (panFolderScrollBar)
    folderScrollBar_ = std::make_unique<TCustomScrollBar>(fmeBrowser->vtFolders, panFolderScrollBar);

  v.mountWatcher = std::make_unique<shell::MountWatcher>(shell::ProcMountSource::Instance());
  fmeBrowser->WatchMounts(*v.mountWatcher, v.enumerator->Environment().byLabel);
  v.mountWatcher->Start();  // without it volumes show after the next rebuild only
  CreateFileListView();
}

void TfrmMain::CreateFileListView() {
  BrowseViews& v = *browseViews_;
  browse::FileListViewDeps deps;
  deps.enqueueTag = [this](const std::wstring& path, uint16_t flags, bool atFront,
                           uint32_t formatId) {
    if (tagThread_) tagThread_->Enqueue(path, flags, atFront, formatId);
  };
  deps.navigate = [this](const std::wstring& path) {
    if (fmeBrowser) fmeBrowser->Navigate(path);
  };
  deps.relist = [this] {
    if (fmeBrowser) fmeBrowser->FireLocationEvent();
  };
  deps.clearPendingStart = [this] { ClearPendingStart(); };
  deps.autoAlignColumns = [this] {
    if (fileColumns_) fileColumns_->AutoAlignFileColumns(browse::FileListColumns::Warn::No);
  };
  deps.clearStatus = [this] { ClearStatus(); };
  deps.played = [this](const std::wstring& path) {
    if (fmeBrowser) fmeBrowser->AddToLocationHistory(FolderOf(path));
  };
  deps.actions.copySelected = actEditCopySelected;
  deps.actions.pasteHere = actEditPasteHere;
  deps.actions.cutSelected = actEditCutSelected;
  deps.actions.deleteSelected = actEditDeleteSelected;
  fileListView_ = std::make_unique<browse::FileListView>(*vtFiles, *this, std::move(deps));
  vtFiles->Images = imgListGlyphs;  // the kind column's glyphs

  browse::FileListColumnsDeps columnDeps;
  columnDeps.config = &Database::Config();
  columnDeps.texts = &GetLocalization();
  columnDeps.view = fileListView_.get();
  columnDeps.postAutoAlign = [](bool warn) {
    messages::PostToMainWindow(messages::WM_MAIN_CHECK_COLUMN_FIT, warn ? 1 : 0);
  };
  v.columns = std::make_unique<browse::FileListColumns>(*vtFiles, *this, std::move(columnDeps));
  fileColumns_ = v.columns.get();
  v.painter = std::make_unique<browse::FileListPainter>(*fileListView_, *theme_);
  v.actions = std::make_unique<browse::FileListActions>(WindowFileListActions());
  // The window has no properties action; the one made for the menu runs its handler.
  TAction* properties = v.actions->showSelectedFileProperties;
  properties->OnExecute = [this](TObject* sender) { pmfPropertiesClick(sender); };
  properties->SetEnabled(true);
  browse::FileListMenusDeps menuDeps;
  menuDeps.refreshBrowserTree = [this] {
    if (fmeBrowser) fmeBrowser->RefreshBrowserTree();
  };
  menuDeps.showShellContextMenu = [this](const std::wstring& path, TPoint screen) {
    ShowShellContextMenu(path, QPoint(screen.X, screen.Y));
  };
  v.menus = std::make_unique<browse::FileListMenus>(*fileListView_, *v.columns, *this, *v.actions,
                                                    std::move(menuDeps));
  fileMenus_ = v.menus.get();
}

// The file list's menu items run the window's actions, under its enable rules.
browse::FileListActionLinks TfrmMain::WindowFileListActions() const {
  browse::FileListActionLinks links;
  links.cutSelected = actEditCutSelected;
  links.copySelected = actEditCopySelected;
  links.pasteHere = actEditPasteHere;
  links.deleteSelected = actEditDeleteSelected;
  links.exploreSelectedFiles = actEditExploreSelectedFiles;
  links.exploreSelectedFileFolder = actEditExploreSelectedFileFolder;
  return links;
}

// Before the controls go: what hooks into vtFiles and vtFolders first, the
// view last. The folder lister is stopped by then.
void TfrmMain::DestroyBrowserViews() {
  if (folderThread_) folderThread_->SetView(nullptr);
  if (fmeBrowser) fmeBrowser->OnLocation = nullptr;
  fileColumns_ = nullptr;
  fileMenus_ = nullptr;
  if (browseViews_) {
    BrowseViews& v = *browseViews_;
    v.mountWatcher.reset();
    v.historyMenu.reset();
    v.menus.reset();
    v.actions.reset();
    v.painter.reset();
    v.columns.reset();
  }
  folderScrollBar_.reset();
  fileListView_.reset();
  delete fmeBrowser.data();
  browseViews_.reset();
}

// Inside the close's settings transaction.
void TfrmMain::SaveBrowserState() {
  if (!fmeBrowser) return;
  fmeBrowser->SaveNodeConfig();
  fmeBrowser->SaveLastLocation();
}

void TfrmMain::RestoreLastLocation() {
  if (fmeBrowser) fmeBrowser->LoadLastLocation();
}

void TfrmMain::OnFolderLocation(const browse::LocationEvent& event) {
  OnBrowserLocation(event.kind, event.path, event.extra);
}

// ---- Going to a path and the columns -----------------------------------------------------

browse::TfmeBrowser* TfrmMain::FolderBrowser() const { return fmeBrowser; }

void TfrmMain::AdoptFolderBrowserForTesting(browse::TfmeBrowser* browser) { fmeBrowser = browser; }

void TfrmMain::ShowBrowserTab() {
  if (pcLeft && tabBrowser) pcLeft->SetActivePage(tabBrowser);
}

bool TfrmMain::BrowseToPath(const std::wstring& path, bool selectFile) {
  if (!fileListView_) return false;
  if (folderThread_) pendingStartGeneration_ = folderThread_->Generation();
  return fileListView_->BrowseToPath(
      path, selectFile ? browse::FileListView::SelectFile::Yes : browse::FileListView::SelectFile::No);
}

void TfrmMain::DefineFileListColumns() {
  if (fileColumns_) fileColumns_->DefineFileListColumns();
}

void TfrmMain::LoadFileListLayout() {
  if (!fileColumns_) return;
  fileColumns_->autoAlign = Database::Config().Get(keys::kAutoAlignColumns);
  fileColumns_->autoResize = Database::Config().Get(keys::kAutoResizeColumns);
  if (pmfhAutoAlign) pmfhAutoAlign->SetChecked(fileColumns_->autoAlign);
  if (pmfhAutoResize) pmfhAutoResize->SetChecked(fileColumns_->autoResize);
  fileColumns_->LoadFileListLayout();
}

void TfrmMain::SaveFileListLayout() {
  if (!fileColumns_) return;
  Database::Config().Set(keys::kAutoAlignColumns, fileColumns_->autoAlign);
  Database::Config().Set(keys::kAutoResizeColumns, fileColumns_->autoResize);
  fileColumns_->SaveFileListLayout();
}

void TfrmMain::AutoAlignFileColumns(bool warn) {
  if (fileColumns_)
    fileColumns_->AutoAlignFileColumns(warn ? browse::FileListColumns::Warn::Yes
                                            : browse::FileListColumns::Warn::No);
}

// ---- Messages ----------------------------------------------------------------------------

void TfrmMain::FolderListed(int64_t listedGeneration) {
  if (!fileListView_) return;
  const int files = folderThread_ ? folderThread_->FileCount() : 0;
  const uint64_t bytes = folderThread_ ? folderThread_->ByteTotal() : 0;
  fileListView_->FolderListed(files, bytes);
  // A resume or command line start whose file is not in its folder's
  // listing: its start position must not stick to the next file played. A
  // listing asked for before the start (a second start handed over while
  // the first folder was still listed) is another folder's and says
  // nothing about the file.
  if (fileListView_->pendingFocusId != 0 && listedGeneration > pendingStartGeneration_) {
    fileListView_->pendingFocusId = 0;
    ClearPendingStart();
  }
  UpdateMediaStatus();  // the rows Next and Previous go to
}

void TfrmMain::TagsUpdated() {
  if (fileListView_) fileListView_->TagsUpdated();
}

void TfrmMain::TagBatchDone() {
  if (!fileListView_) return;
  fileListView_->TagBatchDone();
  UpdateMediaStatus();  // a re-sort moves the rows Next and Previous go to
}

void TfrmMain::CheckColumnFit(bool warn) {
  if (fileColumns_) fileColumns_->AutoAlignMessage(warn, StartupComplete());
}

void TfrmMain::RefreshFileList() {
  if (fileListView_) fileListView_->RefreshFileList();
}

// ---- Handlers ----------------------------------------------------------------------------

void TfrmMain::tabBrowserShow(TObject*) {}
// The recent-locations menu, its top-left at the button's bottom-left.
void TfrmMain::btnTransLocationHistoryClick(TObject*) {
  if (!browseViews_ || !fmeBrowser || !btnTransLocationHistory) return;
  std::unique_ptr<TPopupMenu>& menu = browseViews_->historyMenu;
  menu = std::make_unique<TPopupMenu>(nullptr);
  menu->SetName(L"pmLocationHistory");
  TPopupMenu* popup = menu.get();
  menu->OnPopup = [this, popup](TObject*) {
    if (fmeBrowser) fmeBrowser->BuildLocationHistoryMenu(popup->Items());
  };
  const TPoint at = btnTransLocationHistory->ClientToScreen(TPoint(0, btnTransLocationHistory->Height()));
  menu->Popup(at.X, at.Y);
}

TPopupMenu* TfrmMain::LocationHistoryMenu() const {
  return browseViews_ ? browseViews_->historyMenu.get() : nullptr;
}

void TfrmMain::pmfhAutoAlignClick(TObject*) {
  if (!fileColumns_) return;
  fileColumns_->ToggleAutoAlign();
  if (pmfhAutoAlign) pmfhAutoAlign->SetChecked(fileColumns_->autoAlign);
}

void TfrmMain::pmfhAutoResizeClick(TObject*) {
  if (!fileColumns_) return;
  fileColumns_->ToggleAutoResize();
  if (pmfhAutoResize) pmfhAutoResize->SetChecked(fileColumns_->autoResize);
}

void TfrmMain::pmfhRestoreDefaultsClick(TObject*) {
  if (fileColumns_) fileColumns_->RestoreDefaults();
}

}  // namespace mainwin
