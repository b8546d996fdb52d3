/*
 * Implements the mask dialog and the selecting of file-list rows by file name. The constructor
 * builds the controls, restores both option boxes and enters select mode; SetMode then loads the
 * stored mask, or "*" when deselecting. SelectFilesByMask shows the dialog modally and, on OK,
 * builds a FileMask from the edit text and the case box. It hands that mask to SelectRowsByMask,
 * which walks the tree's visible nodes under the list lock and sets each matching valid row's
 * selection. The destructor writes the options back.
 */
#include "browse/FileSelectForm.h"

#include "audio/FileList.h"
#include "browse/FileListChecks.h"
#include "browse/FileListView.h"
#include "core/StrUtils.h"
#include "platform/forms/AutoForm.h"
#include "storage/ConfigKeys.h"
#include "storage/ConfigStorage.h"

namespace browse {

using namespace core;
using namespace canvas;
using namespace forms;
using namespace storage;
using namespace config;
using namespace audio;

namespace {

constexpr int kModeSelect = 1;

// Takes the text by value and upper-cases each character with str::ToUpperChar, so a
// case-insensitive substring search can compare mask and name in the same case.
std::wstring Upper(std::wstring text) {
  for (wchar_t& c : text) c = str::ToUpperChar(c);
  return text;
}

}  // namespace

TfrmFileSelect::TfrmFileSelect(TComponent* owner, Database::ConfigStorage& config)
    : TForm(owner), config_(config) {
  SetName(L"frmFileSelect");
  SetBorderStyle(bsDialog);
  SetColor(clWhite);
  BuildControls();
  chkCaseSensitive->SetChecked(config_.Get(config_keys::kSelectCaseSensitive));
  chkRegExp->SetChecked(config_.Get(config_keys::kSelectRegExp));
  // Focuses the mask edit when the dialog appears, so typing goes straight into the mask.
  OnShow = [this](TObject*) { edMask->setFocus(); };
  OnShortCut = [this](int key, TShiftState shift, bool& handled) { ShortCut(key, shift, handled); };
  SetMode(kModeSelect);
}

TfrmFileSelect::~TfrmFileSelect() {
  config_.Set(config_keys::kSelectCaseSensitive, chkCaseSensitive->Checked());
  config_.Set(config_keys::kSelectRegExp, chkRegExp->Checked());
  if (mode_ == kModeSelect) config_.Set(config_keys::kSelectMask, edMask->Text());
}

void TfrmFileSelect::BuildControls() {
  SetClientWidth(506);
  SetClientHeight(115);
  setFixedSize(506, 115);
  panMask = new TPanel(this);
  panMask->SetName(L"panMask");
  panMask->SetBounds(8, 8, 490, 28);
  edMask = new TEdit(panMask);
  edMask->SetName(L"edMask");
  edMask->SetBounds(0, 0, 462, 28);
  btnClearMask = new TSpeedButton(panMask);
  btnClearMask->SetName(L"btnClearMask");
  btnClearMask->SetCaption(L"\u00D7");
  btnClearMask->SetFlat(true);
  btnClearMask->SetBounds(462, 0, 28, 28);
  gpOptions = new TPanel(this);
  gpOptions->SetName(L"gpOptions");
  gpOptions->SetBounds(8, 44, 490, 24);
  chkCaseSensitive = new TCheckBox(gpOptions);
  chkCaseSensitive->SetName(L"chkCaseSensitive");
  chkCaseSensitive->SetCaption(L"&Case Sensitive");
  chkCaseSensitive->SetBounds(0, 0, 240, 24);
  chkRegExp = new TCheckBox(gpOptions);
  chkRegExp->SetName(L"chkRegExp");
  chkRegExp->SetCaption(L"Re&gular Expression");
  chkRegExp->SetBounds(245, 0, 240, 24);
  // The box is hidden, yet its state is still loaded and saved, and Alt+R toggles it.
  chkRegExp->SetVisible(false);
  btnOk = new TButton(this);
  btnOk->SetName(L"btnOk");
  btnOk->SetCaption(L"OK");
  btnOk->ModalResult = mrOk;
  btnOk->SetDefault(true);
  btnOk->SetBounds(336, 80, 78, 27);
  btnClose = new TButton(this);
  btnClose->SetName(L"btnClose");
  btnClose->SetCaption(L"Cancel");
  btnClose->ModalResult = mrCancel;
  btnClose->SetBounds(420, 80, 78, 27);

  // The clear button stays disabled while the mask is the match-all "*", since clearing would
  // change nothing.
  edMask->OnChange = [this](TObject*) { btnClearMask->SetEnabled(edMask->Text() != L"*"); };
  btnClearMask->OnClick = [this](TObject*) {
    edMask->SetText(L"*");
    edMask->SelectAll();
    edMask->setFocus();
  };
}

void TfrmFileSelect::SetMode(int mode) {
  mode_ = mode;
  if (mode == kModeSelect) {
    SetCaption(L"Select files");
    edMask->SetText(config_.Get(config_keys::kSelectMask));
  } else {
    SetCaption(L"Deselect files");
    edMask->SetText(L"*");
  }
  btnClearMask->SetEnabled(edMask->Text() != L"*");
}

void TfrmFileSelect::ShortCut(int key, TShiftState shift, bool& handled) {
  // The keypad flag is split off so that Enter, Plus and Minus compare equal whether or not they
  // came from the keypad.
  const bool keypad = (key & int(Qt::KeypadModifier)) != 0;
  const int plain = key & ~int(Qt::KeypadModifier);
  // Assumes the key is consumed; only the last branch passes it on.
  handled = true;
  if (plain == Qt::Key_Escape) {
    SetModalResult(mrCancel);
  } else if (plain == Qt::Key_Return || plain == Qt::Key_Enter) {
    SetModalResult(mrOk);
  } else if (shift.Keys() == TShiftState(ssAlt) && plain == Qt::Key_C) {
    chkCaseSensitive->Toggle();
    edMask->setFocus();
  } else if (shift.Keys() == TShiftState(ssAlt) && plain == Qt::Key_R) {
    chkRegExp->Toggle();
    edMask->setFocus();
  } else if (keypad && (plain == Qt::Key_Plus || plain == Qt::Key_Minus)) {
    SetModalResult(mrOk);
  } else {
    handled = false;
  }
}

FileMask::FileMask(std::wstring mask, Case sensitivity)
    : mask_(std::move(mask)), caseSensitive_(sensitivity == Case::Sensitive) {
  const bool star = mask_.find(L'*') != std::wstring::npos;
  const bool question = mask_.find(L'?') != std::wstring::npos;
  wildcard_ = star || question;
  // For example, "a?c" becomes "*a?c*" and then matches "xabcx", behaving like a substring search
  // with one free letter. "a*" stays as given and must match from the start of the name.
  if (question && !star) mask_ = L"*" + mask_ + L"*";
  // A plain case-insensitive mask is upper-cased once here, so Matches only has to upper-case each
  // file name.
  if (!wildcard_ && !caseSensitive_) mask_ = Upper(mask_);
}

bool FileMask::Matches(const std::wstring& fileName) const {
  if (wildcard_) {
    return caseSensitive_ ? str::WildcardMatch(mask_, fileName)
                          : str::WildcardMatchNoCase(mask_, fileName);
  }
  if (caseSensitive_) return fileName.find(mask_) != std::wstring::npos;
  return Upper(fileName).find(mask_) != std::wstring::npos;
}

int SelectRowsByMask(FileListView& view, int mode, const FileMask& mask) {
  QV_FILELIST_MAIN_THREAD();
  treeview::TreeView& tree = view.Tree();
  const bool select = mode == kModeSelect;
  int changed = 0;
  SharedFileList& files = view.Files();
  // The lock is held for the whole walk, so no row changes while names are being read.
  SharedObjectLock<std::deque<FileListData>> lock(files.List());
  for (treeview::Node* node = tree.GetFirstVisibleNoInit(); node;
       node = tree.GetNextVisibleNoInit(node)) {
    if (!tree.IsVisible(node)) continue;
    const FileNodeData* data = view.GetFileNodeData(node);
    // A node without position data falls back to its Index as the row position.
    const int32_t position = data && data->position >= 0 ? data->position : int32_t(node->Index);
    const FileListData& row = files.RowAt(position);
    if (!row.valid || !mask.Matches(row.fileName)) continue;
    // Every matching row is counted, even one that was already in the requested state, so the
    // result can exceed the rows that actually changed.
    tree.SetSelected(node, select);
    ++changed;
  }
  return changed;
}

int SelectFilesByMask(FileListView& view, int mode, Database::ConfigStorage& config) {
  QV_FILELIST_MAIN_THREAD();
  forms::AutoForm<TfrmFileSelect> form(config);
  // If the form could not be created, nothing is selected.
  if (!form) return 0;
  form->SetMode(mode);
  // Cancel or Escape leaves the selection untouched and returns 0.
  if (form.ShowModal() != mrOk) return 0;
  FileMask mask(form->edMask->Text(), form->chkCaseSensitive->Checked()
                                          ? FileMask::Case::Sensitive
                                          : FileMask::Case::Insensitive);
  return SelectRowsByMask(view, mode, mask);
}

}  // namespace browse
