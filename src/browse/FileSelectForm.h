// The dialog that asks for a file-name mask to select (mode 1) or deselect
// (any other mode) rows of the file list, and the selecting itself. The
// options and the select mask live in the settings: both boxes are read at
// creation and written at destruction, the mask read when the mode is set
// and written at destruction in select mode only, whether the dialog was
// confirmed or cancelled. Main thread only.
#pragma once

#include <string>

#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

namespace storage::Database {
class ConfigStorage;
}

namespace browse {

class FileListView;

class TfrmFileSelect : public forms::TForm {
 public:
  TfrmFileSelect(forms::TComponent* owner, storage::Database::ConfigStorage& config);
  ~TfrmFileSelect() override;

  void SetMode(int mode);
  int Mode() const { return mode_; }

  forms::TPanel* panMask;
  forms::TEdit* edMask;
  forms::TSpeedButton* btnClearMask;
  forms::TPanel* gpOptions;
  forms::TCheckBox* chkCaseSensitive;
  forms::TCheckBox* chkRegExp;
  forms::TButton* btnOk;
  forms::TButton* btnClose;

 private:
  void BuildControls();
  void ShortCut(int key, canvas::TShiftState shift, bool& handled);

  storage::Database::ConfigStorage& config_;
  int mode_ = 1;
};

// Whether a file name matches a mask: with '*' or '?' the whole name
// matches the wildcard (a mask with '?' but no '*' is taken as "*mask*"),
// otherwise the mask occurs in the name. Without case sensitivity letters
// compare upper-cased by the fixed table.
class FileMask {
 public:
  enum class Case { Insensitive, Sensitive };
  FileMask(std::wstring mask, Case sensitivity);
  bool Matches(const std::wstring& fileName) const;

 private:
  std::wstring mask_;
  bool wildcard_;
  bool caseSensitive_;
};

// Selects (mode 1) or deselects the visible rows whose file names match;
// the focus stays, so nothing plays. Returns the rows changed.
int SelectRowsByMask(FileListView& view, int mode, const FileMask& mask);

// Asks for the mask in the dialog and applies it; 0 for anything but OK.
int SelectFilesByMask(FileListView& view, int mode, storage::Database::ConfigStorage& config);

}  // namespace browse
