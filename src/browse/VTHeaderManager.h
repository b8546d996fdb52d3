// Column layout and sort state of a tree header, kept apart from the
// header: the column definitions with their defaults, the current layout,
// and the sort column and direction. Builds a header from them, reads them
// back from one, and keeps them in the settings store under a key prefix
// ("<prefix>sort_column", "<prefix>sort_direction" as 64-bit integers,
// "<prefix>column_config" as a value-matrix blob: row = column, cell 0
// position, 1 width, 2 shown).
//
// The stored blob is outside data: loading clamps widths into the column's
// range, turns the positions into a permutation (a bad or repeated position
// gives way to the column's own place) and keeps the main column shown.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/treeview/TreeHeader.h"

namespace storage::Database {
class ConfigStorage;
}
namespace i18n {
class TextLookup;
}

namespace browse {

struct VTColumnInfo {
  static constexpr int kNotSet = -1;
  std::wstring caption;
  std::wstring longCaption;  // looked up and kept; nothing shows it
  int position = kNotSet;
  int enabled = kNotSet;  // 1/0: may be shown at all
  int visible = kNotSet;  // 1/0: shown
  int resizable = kNotSet;
  int width = kNotSet;
  int minWidth = kNotSet;
  int maxWidth = kNotSet;

  void SetWidths(int width_, int minimum, int maximum) {
    width = width_;
    minWidth = minimum;
    maxWidth = maximum;
  }
};

class VTHeaderManager {
 public:
  // Widest width a stored layout may give a column that has no maximum.
  static constexpr int kStoredWidthCap = 4096;

  VTHeaderManager() { Clear(); }

  void Clear();
  void ClearCurrent() { current_.clear(); }
  void SetLocalizationSection(const std::wstring& section) { section_ = section; }
  const std::wstring& LocalizationSection() const { return section_; }

  // Adds (or refreshes) the column's definition: captions from the section
  // (key and key + "Long"); the current entry becomes a copy with enabled,
  // visible and resizable on. Returns the default entry for the caller to
  // fill in.
  VTColumnInfo& DefineColumn(int id, const std::wstring& key, const i18n::TextLookup* texts);
  void CopyDefaultsToCurrent() { current_ = defaults_; }

  void ApplyToHeader(treeview::TreeHeader& header) const;
  void ReadFromHeader(const treeview::TreeHeader& header);

  void LoadSortState(storage::Database::ConfigStorage& config, const std::wstring& prefix);
  void SaveSortState(storage::Database::ConfigStorage& config, const std::wstring& prefix) const;
  // The defaults, with what a stored layout sets for the defined columns.
  void LoadColumnConfig(storage::Database::ConfigStorage& config, const std::wstring& prefix);
  void SaveColumnConfig(storage::Database::ConfigStorage& config, const std::wstring& prefix) const;
  void DeleteColumnConfig(storage::Database::ConfigStorage& config, const std::wstring& prefix);

  // The column that always stays shown (NoColumn: none).
  int mainColumn = treeview::NoColumn;
  int sortColumn = -1;
  int sortDirection = 0;  // 1 descending

  const std::map<int, VTColumnInfo>& Defaults() const { return defaults_; }
  std::map<int, VTColumnInfo>& Current() { return current_; }
  const std::vector<int>& ColumnIds() const { return columnIds_; }

 private:
  // Clamps the widths, rebuilds the positions and shows the main column.
  void Sanitize();

  std::map<int, VTColumnInfo> defaults_;
  std::map<int, VTColumnInfo> current_;
  std::vector<int> columnIds_;
  std::wstring section_;
};

}  // namespace browse
