// The file-list mode button: three layouts (report, report with groups,
// list) shown by the button's glyph and hint and kept with the window's
// settings. The file list itself always shows its report layout.
#include <QImage>
#include <QPainter>

#include "mainwin/MainForm.h"

namespace {

constexpr const wchar_t* kFileListModeHints[] = {L"Report view", L"Report view with groups",
                                                 L"List view"};

// Our own 16 px glyphs: rows of lines (report), rows under group bars
// (groups), two columns of short lines (list).
QImage FileListModeGlyph(int mode) {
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

void TfrmMain::SetFileListMode(int mode) {
  if (mode < 0) mode = 2;
  if (mode > 2) mode = 0;
  fileListMode_ = mode;
  if (!btnFileListMode) return;
  btnFileListMode->SetGlyph(FileListModeGlyph(mode));
  btnFileListMode->SetHint(kFileListModeHints[mode]);
}

void TfrmMain::btnFileListModeClick(TObject*) { SetFileListMode(fileListMode_ + 1); }
