// The browsing views' side of the window: going to a path and the file
// list's columns. They come with the folder tree and the file list.
#include "mainwin/MainForm.h"

bool TfrmMain::BrowseToPath(const std::wstring&, bool) { return false; }
void TfrmMain::DefineFileListColumns() {}
void TfrmMain::LoadFileListLayout() {}
void TfrmMain::SaveFileListLayout() {}
void TfrmMain::AutoAlignFileColumns(bool) {}
void TfrmMain::FolderListed() {}
void TfrmMain::TagsUpdated() {}
void TfrmMain::TagBatchDone() {}
void TfrmMain::CheckColumnFit(bool) {}
void TfrmMain::RefreshFileList() {}

void TfrmMain::tabBrowserShow(TObject*) {}
void TfrmMain::lbLastPlayedDblClick(TObject*) {}
void TfrmMain::btnFileFilterMethodClick(TObject*) {}
void TfrmMain::btnFileFilterClearClick(TObject*) {}
void TfrmMain::btnTransLocationHistoryClick(TObject*) {}
void TfrmMain::pmfhAutoAlignClick(TObject*) {}
void TfrmMain::pmfhAutoResizeClick(TObject*) {}
void TfrmMain::pmfhRestoreDefaultsClick(TObject*) {}
