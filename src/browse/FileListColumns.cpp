/*
 * Defines the file list's columns, loads and saves their header layout, and keeps the main column
 * fitted to the window. A VTHeaderManager holds the column definitions and applies the stored sort
 * state and column settings to the tree's header. Saving reads the live header into a fresh
 * manager. Handlers wired on the tree react when the user resizes columns: they turn off
 * auto-resize and, for the main column, auto-align, then realign. The column chooser menu toggles
 * column visibility and the options, and Restore defaults deletes the stored layout and reloads it
 * inside one transaction.
 */
#include "browse/FileListColumns.h"

#include <algorithm>

#include "browse/FileListCells.h"
#include "browse/FileListChecks.h"
#include "browse/FileListView.h"
#include "browse/VTSupport.h"
#include "controls/FooterNotifier.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Menus.h"
#include "platform/threads/Thread.h"
#include "storage/ConfigStorage.h"

namespace browse {

using namespace canvas;
using namespace forms;
using namespace storage;
using namespace controls;

namespace {

// The file name column is the one auto-align widens or narrows to fill the client area.
constexpr int kMainColumn = fcFileName;
// Auto-align keeps the main column at least this wide and passes kAutoAlignExtra along to the fit.
constexpr int kAutoAlignMinimum = 150;
constexpr int kAutoAlignExtra = 16;

struct ColumnDef {
  int id;
  const wchar_t* key;
  int shown;  // -1: not set
};

}  // namespace

FileListColumns::FileListColumns(treeview::TreeView& tree, BrowseHost& host,
                                 FileListColumnsDeps deps)
    : tree_(tree), host_(host), deps_(std::move(deps)) {
  manager_.mainColumn = kMainColumn;
  WireWidthEvents();
}

FileListColumns::~FileListColumns() {
  // The handlers capture `this`; clearing them stops the tree from calling into a destroyed
  // object.
  tree_.OnBeforeColumnWidthTracking = nullptr;
  tree_.OnColumnWidthTracking = nullptr;
  tree_.OnAfterColumnWidthTracking = nullptr;
  tree_.OnColumnWidthDblClickResize = nullptr;
}

void FileListColumns::DefineFileListColumns() {
  manager_.Clear();
  manager_.SetLocalizationSection(kFileListColumnSection);
  TCanvas canvas;
  // Width limits are measured in the tree's font, so the sample strings fit the values they are
  // sized for.
  canvas.Font = tree_.Font;
  auto tw = [&canvas](const wchar_t* sample) { return canvas.TextWidth(sample); };
  // A date column is at least 115 wide, or wider when a sample date and time plus 25 needs more.
  const int dateWidth = std::max(115, tw(L"99.99.9999 99:99") + 25);
  const int dateMin = tw(L"99.99.9999");
  const i18n::TextLookup* texts = deps_.texts;
  auto define = [&](int id, const wchar_t* key, int shown, int width, int minimum, int maximum) {
    VTColumnInfo& info = manager_.DefineColumn(id, key, texts);
    info.visible = shown;
    info.SetWidths(width, minimum, maximum);
    return &info;
  };
  // Kind is fixed at 25 and cannot be resized.
  define(fcKind, L"Kind", -1, -1, 25, 25)->resizable = 0;
  define(fcNumber, L"Number", 0, 56, tw(L"9999"), tw(L"999999999"));
  define(fcFileName, L"FileName", 1, 300, 100, -1);
  define(fcSize, L"Size", 1, 80, tw(L"9,99 MB"), tw(L"9999999,9999 TB") + 50);
  define(fcArtist, L"Artist", 1, 150, 60, -1);
  define(fcTitle, L"Title", 1, 225, 60, -1);
  define(fcAlbum, L"Album", 0, 225, 60, -1);
  define(fcYear, L"Year", 1, 64, tw(L"9999"), 114);
  define(fcDuration, L"Duration", 1, 64, tw(L"99:99:99"), tw(L"99:99:99,999") + 50);
  define(fcRating, L"Rating", 0, 90, 80, -1);
  define(fcBitRate, L"BitRate", 0, 64, tw(L"9999"), 114);
  define(fcSampleRate, L"SampleRate", 0, 64, tw(L"99999"), 114);
  define(fcChannels, L"Channels", 0, 56, tw(L"999"), 106);
  define(fcBitDepth, L"BitDepth", 0, 64, tw(L"999"), 114)->enabled = 0;
  define(fcDateCreated, L"DateCreated", 0, dateWidth, dateMin, -1);
  define(fcDateModified, L"DateModified", 1, dateWidth, dateMin, -1);
  define(fcDateAccessed, L"DateAccessed", 0, dateWidth, dateMin, -1);
}

void FileListColumns::LoadHeaderLayout(const std::wstring& prefix) {
  QV_FILELIST_CHECK(deps_.config != nullptr);
  manager_.LoadSortState(*deps_.config, prefix);
  manager_.LoadColumnConfig(*deps_.config, prefix);
  manager_.ApplyToHeader(tree_.Header());
  // This is set again after ApplyToHeader, so a stored layout cannot make another column the main
  // one.
  tree_.Header().MainColumn = kMainColumn;
  VTSupport::RefreshHeader(&tree_);
}

void FileListColumns::SaveHeaderLayout(const std::wstring& prefix) {
  QV_FILELIST_CHECK(deps_.config != nullptr);
  VTHeaderManager fresh;
  // A fresh manager reads the live header, so the save holds the user's current widths, order and
  // sort, not the definitions.
  fresh.ReadFromHeader(tree_.Header());
  fresh.SaveSortState(*deps_.config, prefix);
  fresh.SaveColumnConfig(*deps_.config, prefix);
}

// At start-up the window is not at its size yet: the header refresh of the
// load fits without a warning, whose timed notice would also swallow the
// first listing's status line.
void FileListColumns::LoadFileListLayout() {
  {
    VTSupport::AutoUpdate update(&tree_);
    // While this is set, a width-tracking end during the load realigns without a warning.
    loadingLayout_ = true;
    LoadHeaderLayout(kFileListKeyPrefix);
    loadingLayout_ = false;
  }
  AutoAlignFileColumns(Warn::No);
}

void FileListColumns::SaveFileListLayout() { SaveHeaderLayout(kFileListKeyPrefix); }

void FileListColumns::AutoAlignFileColumns(Warn warn) {
  if (!autoAlign) return;
  treeview::TreeHeader& header = tree_.Header();
  const bool fitted = VTSupport::FitColumnToClient(&tree_, &header, header.MainColumn,
                                                   kAutoAlignMinimum, kAutoAlignExtra);
  // Only a failed fit with Warn::Yes tells the user; a successful fit stays silent.
  if (!fitted && warn == Warn::Yes)
    host_.ShowNotification(kNotifyNotice,
                           L"Horizontal scrollbar could not be avoided. Please reduce some of the "
                           L"column widths.",
                           kColumnNoticeMs);
}

void FileListColumns::PostAutoAlignColumns(Warn warn) {
  // A supplied postAutoAlign receives the request instead; without one the align runs at once.
  if (deps_.postAutoAlign)
    deps_.postAutoAlign(warn == Warn::Yes);
  else
    AutoAlignFileColumns(warn);
}

void FileListColumns::AutoAlignMessage(bool warn, bool startupComplete) {
  // Requests that arrive before start-up completes are dropped.
  if (startupComplete) AutoAlignFileColumns(warn ? Warn::Yes : Warn::No);
}

void FileListColumns::SwitchOffAutoAlign() {
  autoAlign = false;
  host_.ShowNotification(kNotifyNotice, L"Avoid horizontal scrollbar option disabled.",
                         kColumnNoticeMs);
}

void FileListColumns::WireWidthEvents() {
  tree_.OnBeforeColumnWidthTracking = [this](int, TShiftState) {
    // Auto-resize is taken off the header before a drag so it does not fight the user's width.
    tree_.Header().Options -= treeview::hoAutoResize;
  };
  tree_.OnColumnWidthTracking = [this](int column, TShiftState, TPoint&, TPoint, bool&) {
    // The flag makes the notice appear once, on the first tracked move.
    if (autoResize) {
      autoResize = false;
      host_.ShowNotification(kNotifyNotice, L"Columns are no longer automatically resized.",
                             kColumnNoticeMs);
    }
    // Resizing the main column by hand switches auto-align off, since the next fit would change
    // that width again.
    if (column == tree_.Header().MainColumn && autoAlign) SwitchOffAutoAlign();
  };
  tree_.OnAfterColumnWidthTracking = [this](int) {
    // loadingLayout_ keeps widths applied by a layout load from raising a warning.
    AutoAlignFileColumns(loadingLayout_ ? Warn::No : Warn::Yes);
  };
  tree_.OnColumnWidthDblClickResize = [this](int column, TShiftState, TPoint, bool&) {
    if (column == tree_.Header().MainColumn && autoAlign) SwitchOffAutoAlign();
    PostAutoAlignColumns(Warn::Yes);
  };
}

void FileListColumns::AddMenuItem(TPopupMenu& menu, const std::wstring& caption,
                                  std::function<void()> click, bool checked, bool visible) {
  auto* item = new TMenuItem(nullptr);
  item->SetCaption(caption);
  item->SetChecked(checked);
  item->SetVisible(visible);
  if (click) item->OnClick = [click = std::move(click)](TObject*) { click(); };
  menu.Items()->Add(item);
}

void FileListColumns::BuildColumnChooserMenu(TPopupMenu& menu) {
  menu.Items()->Clear();
  const treeview::TreeHeader& header = tree_.Header();
  for (int i = 0; i < header.ColumnCount(); ++i) {
    const treeview::TreeColumn& column = header.Column(i);
    // The main column cannot be hidden, and disabled or untitled columns are not offered.
    if (i == header.MainColumn || !column.Options.Contains(treeview::coEnabled) ||
        column.Text.empty())
      continue;
    auto* item = new TMenuItem(nullptr);
    item->SetCaption(column.Text);
    item->SetChecked(column.Options.Contains(treeview::coVisible));
    // The tag carries the column index offset by kMenuTagBase; ToggleColumnVisible reads it back.
    item->Tag = kMenuTagBase + i;
    item->OnClick = [this, item](TObject*) { ToggleColumnVisible(*item); };
    menu.Items()->Add(item);
  }
  AddMenuItem(menu, L"-", nullptr, false, true);
  AddMenuItem(
      menu, L"Avoid horizontal scrollbar, if possible", [this] { ToggleAutoAlign(); }, autoAlign,
      true);
  AddMenuItem(
      menu, L"Auto-size columns to content", [this] { ToggleAutoResize(); }, autoResize, false);
  AddMenuItem(menu, L"Fit all columns", nullptr, false, false);
  AddMenuItem(menu, L"-", nullptr, false, true);
  AddMenuItem(
      menu, L"Restore defaults", [this] { RestoreDefaults(); }, false, true);
}

void FileListColumns::ToggleColumnVisible(TMenuItem& item) {
  // Items without a column tag are ignored.
  if (item.Tag < kMenuTagBase) return;
  {
    VTSupport::AutoUpdate update(&tree_);
    const int column = item.Tag - kMenuTagBase;
    if (tree_.Header().IsValidColumn(column))
      tree_.Header().SetOption(column, treeview::coVisible, !item.Checked());
    AutoAlignFileColumns(Warn::Yes);
  }
  // The header is refreshed after the update scope ends, so the change shows.
  VTSupport::RefreshHeader(&tree_);
}

void FileListColumns::ToggleAutoAlign() {
  autoAlign = !autoAlign;
  PostAutoAlignColumns(Warn::Yes);
}

void FileListColumns::ToggleAutoResize() {
  autoResize = !autoResize;
  PostAutoAlignColumns(Warn::Yes);
}

void FileListColumns::RestoreDefaults() {
  QV_FILELIST_MAIN_THREAD();
  // Without a store there is nothing to restore, and no question is asked.
  if (deps_.config == nullptr) return;
  if (forms::MessageBox(L"Restore default file list columns?", L"Quorvel",
                        MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  {
    sqlite::AutoTransaction transaction(*deps_.config);
    // playOnFocus is held false while the stored layout is deleted and reloaded, then set back to
    // its earlier value; without a view nothing is changed.
    bool* playOnFocus = deps_.view ? &deps_.view->playOnFocus : nullptr;
    const bool previous = playOnFocus ? *playOnFocus : true;
    if (playOnFocus) *playOnFocus = false;
    manager_.DeleteColumnConfig(*deps_.config, kFileListKeyPrefix);
    {
      VTSupport::AutoUpdate update(&tree_);
      LoadHeaderLayout(kFileListKeyPrefix);
    }
    if (playOnFocus) *playOnFocus = previous;
    // The commit flag is set only after the reload has run.
    transaction.SetCommit(true);
  }
  PostAutoAlignColumns(Warn::Yes);
  host_.ShowNotification(kNotifySuccess, L"Default file list columns were restored.", 0);
}

}  // namespace browse
