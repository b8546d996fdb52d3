/*
 * Keeps two column tables keyed by column id, the defaults and the current settings, plus the sort
 * column and direction. It moves them between a tree header and the config store. DefineColumn
 * fills both tables. LoadColumnConfig restarts current from the defaults, overlays the stored
 * positions, widths and visibility, then runs Sanitize. ApplyToHeader builds the header from
 * current and falls back to the defaults for fields left at kNotSet. ReadFromHeader takes the
 * values back from the header.
 */
#include "browse/VTHeaderManager.h"

#include <algorithm>

#include "config/BinaryIO.h"
#include "config/ValueMatrix.h"
#include "i18n/TextLookup.h"
#include "storage/ConfigStorage.h"

namespace browse {

using namespace storage;
using namespace config;

namespace {

// kNotSet in current means the default applies. A negative result then leaves the header's own
// value alone.
int Pick(int current, int fallback) {
  return current != VTColumnInfo::kNotSet ? current : fallback;
}

void ApplyOption(treeview::TreeHeader& header, int column, treeview::ColumnOption option,
                 int current, int fallback) {
  const int value = current != VTColumnInfo::kNotSet ? current : fallback;
  // A negative value leaves the option as the header has it; 0 clears it and any positive value
  // sets it.
  if (value >= 0) header.SetOption(column, option, value != 0);
}

}  // namespace

void VTHeaderManager::Clear() {
  sortColumn = -1;
  sortDirection = 0;
  current_.clear();
  defaults_.clear();
  columnIds_.clear();
}

VTColumnInfo& VTHeaderManager::DefineColumn(int id, const std::wstring& key,
                                            const i18n::TextLookup* texts) {
  // Each id is listed once, in the order it was first defined.
  if (std::find(columnIds_.begin(), columnIds_.end(), id) == columnIds_.end())
    columnIds_.push_back(id);
  // The returned reference is the defaults entry. Values the caller sets on it afterwards change
  // the defaults, not the current copy made below. Without texts, the captions stay as they were.
  VTColumnInfo& info = defaults_[id];
  if (texts) {
    info.caption = texts->Get(section_, key);
    info.longCaption = texts->Get(section_, key + L"Long");
  }
  VTColumnInfo copy = info;
  // The current copy starts enabled, visible and resizable whatever the defaults say.
  copy.enabled = copy.visible = copy.resizable = 1;
  current_[id] = copy;
  return info;
}

void VTHeaderManager::ApplyToHeader(treeview::TreeHeader& header) const {
  header.ClearColumns();
  std::vector<std::pair<int, int>> positions;  // (position, column)
  for (const auto& [id, cur] : current_) {
    const auto it = defaults_.find(id);
    // An id with no defaults entry falls back to a default-built VTColumnInfo.
    const VTColumnInfo d = it != defaults_.end() ? it->second : VTColumnInfo();
    // From here on, column is the header's index, not the id.
    const int column = header.AddColumn(cur.caption);
    if (cur.position != VTColumnInfo::kNotSet) positions.emplace_back(cur.position, column);
    ApplyOption(header, column, treeview::coEnabled, cur.enabled, d.enabled);
    ApplyOption(header, column, treeview::coVisible, cur.visible, d.visible);
    ApplyOption(header, column, treeview::coResizable, cur.resizable, d.resizable);
    const int minimum = Pick(cur.minWidth, d.minWidth);
    const int maximum = Pick(cur.maxWidth, d.maxWidth);
    const int width = Pick(cur.width, d.width);
    if (minimum >= 0) header.SetMinWidth(column, minimum);
    if (maximum >= 0) header.SetMaxWidth(column, maximum);
    if (width >= 0) header.SetWidth(column, width);
  }
  // Lowest position first: each move then leaves the places before it alone.
  std::sort(positions.begin(), positions.end());
  for (const auto& [position, column] : positions) header.SetPosition(column, position);
  // A sort column the header doesn't have becomes NoColumn; any direction other than 1 is
  // ascending.
  header.SetSortColumn(header.IsValidColumn(sortColumn) ? sortColumn : treeview::NoColumn);
  header.SetSortDirection(sortDirection == 1 ? treeview::sdDescending : treeview::sdAscending);
}

void VTHeaderManager::ReadFromHeader(const treeview::TreeHeader& header) {
  sortColumn = header.SortColumn();
  sortDirection = header.GetSortDirection() == treeview::sdDescending ? 1 : 0;
  current_.clear();
  for (int i = 0; i < header.ColumnCount(); ++i) {
    const treeview::TreeColumn& c = header.Column(i);
    // Entries are keyed by the header's column index i.
    VTColumnInfo& info = current_[i];
    info.caption = c.Text;
    info.position = c.Position;
    info.enabled = c.Options.Contains(treeview::coEnabled) ? 1 : 0;
    info.visible = c.Options.Contains(treeview::coVisible) ? 1 : 0;
    info.resizable = c.Options.Contains(treeview::coResizable) ? 1 : 0;
    info.width = c.Width;
    info.minWidth = c.MinWidth;
    info.maxWidth = c.MaxWidth;
  }
}

void VTHeaderManager::LoadSortState(Database::ConfigStorage& config, const std::wstring& prefix) {
  const int64_t column = config.GetInt64(prefix + L"sort_column", -1);
  const int64_t direction = config.GetInt64(prefix + L"sort_direction", 0);
  // Stored values outside 0..0xFFFF read as no sort column; only 1 reads as descending.
  sortColumn = column >= 0 && column <= 0xFFFF ? int(column) : -1;
  sortDirection = direction == 1 ? 1 : 0;
}

void VTHeaderManager::SaveSortState(Database::ConfigStorage& config,
                                    const std::wstring& prefix) const {
  config.SetInt64(prefix + L"sort_column", sortColumn);
  config.SetInt64(prefix + L"sort_direction", sortDirection);
}

void VTHeaderManager::LoadColumnConfig(Database::ConfigStorage& config,
                                       const std::wstring& prefix) {
  // Starting from the defaults means a missing or unreadable blob leaves them, sanitized, in
  // place.
  current_ = defaults_;
  BinaryIO io;
  BinaryValueMatrix matrix;
  if (config.GetBlob(prefix + L"column_config", io)) matrix.Read(io, true, false);
  if (!matrix.Empty()) {
    // Rows are read from 0 up to the first missing row number, and row r fills the entry with id
    // r. Rows without such an entry are skipped. A missing cell reads as kNotSet.
    for (int r = 0; matrix.GetRows().count(r) != 0; ++r) {
      const auto it = current_.find(r);
      if (it == current_.end()) continue;
      it->second.position = matrix.GetInt(r, 0, VTColumnInfo::kNotSet);
      it->second.width = matrix.GetInt(r, 1, VTColumnInfo::kNotSet);
      it->second.visible = matrix.GetInt(r, 2, VTColumnInfo::kNotSet);
    }
  }
  Sanitize();
}

void VTHeaderManager::Sanitize() {
  // Afterwards the positions form a permutation of 0..count-1, each claimed once.
  const int count = int(current_.size());
  std::vector<bool> taken(size_t(count), false);
  std::vector<VTColumnInfo*> homeless;
  int order = 0;
  for (auto& [id, info] : current_) {
    const VTColumnInfo& d = defaults_[id];
    if (info.width != VTColumnInfo::kNotSet) {
      const int low = std::max(0, d.minWidth);
      // The width is clamped to the default minimum, at least 0. The upper bound is the default
      // maximum when that is not below the minimum, else the larger of the minimum and
      // kStoredWidthCap. For example, min 20 and max 10 give the bound max(20, kStoredWidthCap).
      const int high = d.maxWidth >= low ? d.maxWidth : std::max(low, kStoredWidthCap);
      info.width = std::clamp(info.width, low, high);
    }
    if (info.visible != VTColumnInfo::kNotSet) info.visible = info.visible != 0 ? 1 : 0;
    // The main column is shown whatever was stored.
    if (id == mainColumn) info.visible = 1;
    const int p = info.position;
    // First come, first served: an in-range position not yet claimed is kept, while duplicates and
    // out-of-range positions are set aside.
    if (p >= 0 && p < count && !taken[size_t(p)]) {
      taken[size_t(p)] = true;
    } else {
      info.position = order;  // its own place, when still free
      homeless.push_back(&info);
    }
    ++order;
  }
  // Columns without a usable position take their own place when it is
  // free, else the first free one.
  std::vector<VTColumnInfo*> waiting;
  // Example with three columns stored at 1, 1 and 5: the first keeps 1. The second and third are
  // set aside with their own places 1 and 2. Place 1 is taken, so the second waits, and 2 is free
  // for the third. The waiting column then gets the first free place, 0.
  for (VTColumnInfo* info : homeless) {
    if (!taken[size_t(info->position)]) {
      taken[size_t(info->position)] = true;
    } else {
      waiting.push_back(info);
    }
  }
  // There are as many places as columns, so a free place always remains for each waiting column.
  int next = 0;
  for (VTColumnInfo* info : waiting) {
    while (taken[size_t(next)]) ++next;
    info->position = next;
    taken[size_t(next)] = true;
  }
}

void VTHeaderManager::SaveColumnConfig(Database::ConfigStorage& config,
                                       const std::wstring& prefix) const {
  BinaryValueMatrix matrix;
  int r = 0;
  for (const auto& [id, info] : current_) {
    // Row numbers count entries from 0 in the iteration order of current_.
    matrix.SetInt(r, 0, info.position);
    matrix.SetInt(r, 1, info.width);
    // A column is saved as shown only when enabled and visible are both exactly 1.
    matrix.SetBool(r, 2, info.enabled == 1 && info.visible == 1);
    ++r;
  }
  BinaryIO io;
  matrix.Write(io);
  config.SetBinary(prefix + L"column_config", io);
}

void VTHeaderManager::DeleteColumnConfig(Database::ConfigStorage& config,
                                         const std::wstring& prefix) {
  // Only the column blob is removed; the sort keys stay.
  config.Delete(prefix + L"column_config");
}

}  // namespace browse
