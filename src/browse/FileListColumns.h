// The file list's columns: their definitions (ids 0..16, captions from the
// language section "FileListColumns"), loading and saving their layout and
// sort state under "filelist.", the header menu (column chooser, "Avoid
// horizontal scrollbar, if possible", "Restore defaults") and the column
// width events that switch the automatic fitting off.
//
// Auto-align gives the File Name column the width the other shown columns
// leave. The two check marks are window settings ("filelist.auto_align_
// columns", "filelist.auto_resize_columns") that the window reads and
// writes with its others. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "browse/BrowseHost.h"
#include "browse/VTHeaderManager.h"
#include "platform/treeview/TreeView.h"

namespace forms {
class TMenuItem;
}
namespace forms {
class TPopupMenu;
}
namespace forms {
class TObject;
}
namespace storage::Database {
class ConfigStorage;
}
namespace i18n {
class TextLookup;
}

namespace browse {

class FileListView;

inline constexpr wchar_t kFileListColumnSection[] = L"FileListColumns";
inline constexpr wchar_t kFileListKeyPrefix[] = L"filelist.";
inline constexpr int kColumnNoticeMs = 3500;
inline constexpr int kMenuTagBase = 100;

struct FileListColumnsDeps {
  storage::Database::ConfigStorage* config = nullptr;  // required for load, save and restore
  const i18n::TextLookup* texts = nullptr;    // null: captions stay empty
  FileListView* view = nullptr;               // its playOnFocus is held off while reloading
  // Posts the auto-align message (10027) with wParam 1 for warn; null runs
  // the check at once.
  std::function<void(bool warn)> postAutoAlign;
};

class FileListColumns {
 public:
  FileListColumns(treeview::TreeView& tree, BrowseHost& host, FileListColumnsDeps deps);
  ~FileListColumns();
  FileListColumns(const FileListColumns&) = delete;
  FileListColumns& operator=(const FileListColumns&) = delete;

  VTHeaderManager& Manager() { return manager_; }

  // The check marks of the header menu (window settings).
  bool autoAlign = true;
  bool autoResize = false;

  // Clears the manager and defines the seventeen columns.
  void DefineFileListColumns();
  // Layout and sort state from the settings, then the auto-align check.
  void LoadFileListLayout();
  // The header's layout and sort state into the settings.
  void SaveFileListLayout();

  void LoadHeaderLayout(const std::wstring& prefix);
  void SaveHeaderLayout(const std::wstring& prefix);

  enum class Warn { No, Yes };
  // With auto-align on, fits the main column to the room left; warns when
  // that is not possible and warn is set.
  void AutoAlignFileColumns(Warn warn);
  void PostAutoAlignColumns(Warn warn);
  // Message 10027: only once start-up is complete.
  void AutoAlignMessage(bool warn, bool startupComplete);

  // Fills a header popup: one item per column the user may show or hide,
  // then the menu's own items.
  void BuildColumnChooserMenu(forms::TPopupMenu& menu);
  void ToggleColumnVisible(forms::TMenuItem& item);
  void ToggleAutoAlign();
  void ToggleAutoResize();
  // Asks first; on Yes the stored layout is dropped and the defaults load,
  // with the sort as stored at the last close.
  void RestoreDefaults();

 private:
  void WireWidthEvents();
  void SwitchOffAutoAlign();
  void AddMenuItem(forms::TPopupMenu& menu, const std::wstring& caption,
                   std::function<void()> click, bool checked, bool visible);

  treeview::TreeView& tree_;
  BrowseHost& host_;
  FileListColumnsDeps deps_;
  VTHeaderManager manager_;
  bool loadingLayout_ = false;  // LoadFileListLayout is running
};

}  // namespace browse
