/*
 * Builds the folder tree's 16x16 image list and picks a node's index in it. Each of the five
 * entries comes from the desktop icon theme by name when the theme has it. Otherwise it comes from
 * a small drawing on a transparent premultiplied image. The Add calls run in FolderIcon order, so
 * FolderImageIndex's result indexes the list directly.
 */
#include "browse/FolderTreeIcons.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "browse/FolderNodeData.h"
#include "platform/forms/Components.h"

namespace browse {

using namespace forms;

namespace {

constexpr int kSize = 16;

// Every drawing starts fully transparent, so whatever is not painted shows the row behind it.
QImage Blank() {
  QImage img(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  return img;
}

QImage DrawFolder(bool open) {
  QImage img = Blank();
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(0x9a, 0x76, 0x2a));
  p.setBrush(QColor(0xe8, 0xc0, 0x5a));
  // The half-pixel coordinates put each 1-pixel antialiased outline on pixel centres, so edges
  // stay one pixel wide.
  p.drawRect(QRectF(1.5, 3.5, 5, 2));  // tab
  if (open) {
    // The open folder is a back panel one pixel narrower than the closed one. A lighter slanted
    // front is drawn over it, running from x 3.5..15.5 at its top to 1.5..13.5 at its bottom.
    p.drawRect(QRectF(1.5, 4.5, 12, 9));
    QPainterPath front;
    front.moveTo(3.5, 7.5);
    front.lineTo(15.5, 7.5);
    front.lineTo(13.5, 13.5);
    front.lineTo(1.5, 13.5);
    front.closeSubpath();
    p.setBrush(QColor(0xf6, 0xd8, 0x82));
    p.drawPath(front);
  } else {
    p.drawRect(QRectF(1.5, 4.5, 13, 9));
  }
  return img;
}

QImage DrawDrive(bool removable) {
  QImage img = Blank();
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(0x50, 0x50, 0x58));
  p.setBrush(removable ? QColor(0x7a, 0xa6, 0xd8) : QColor(0xb8, 0xb8, 0xc0));
  if (removable) {
    p.drawRect(QRectF(4.5, 1.5, 7, 4));     // plug
    p.drawRoundedRect(QRectF(2.5, 5.5, 11, 9), 1.5, 1.5);
  } else {
    p.drawRoundedRect(QRectF(1.5, 4.5, 13, 7), 1.5, 1.5);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x40, 0xc0, 0x40));
  // The 2x2 dot sits at (9.5, 11) inside the removable body (2.5..13.5, 5.5..14.5), or at (11, 7)
  // inside the fixed body (1.5..14.5, 4.5..11.5).
  p.drawEllipse(QRectF(removable ? 9.5 : 11, removable ? 11 : 7, 2, 2));
  return img;
}

QImage DrawHome() {
  QImage img = Blank();
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(0x60, 0x48, 0x30));
  p.setBrush(QColor(0xd8, 0x70, 0x50));
  QPainterPath roof;
  roof.moveTo(8, 1.5);
  roof.lineTo(15, 8);
  roof.lineTo(1, 8);
  roof.closeSubpath();
  p.drawPath(roof);
  p.setBrush(QColor(0xf0, 0xe6, 0xd2));
  p.drawRect(QRectF(3.5, 8, 9, 6.5));
  p.setBrush(QColor(0x8a, 0x5a, 0x30));
  p.drawRect(QRectF(6.5, 10.5, 3, 4));
  return img;
}

// The themed icon wins only when both the icon and its 16x16 pixmap are non-null. Converting it to
// the drawings' format keeps every entry in one pixel format.
QImage ThemedOr(const char* name, QImage drawn) {
  const QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
  if (icon.isNull()) return drawn;
  QImage img = icon.pixmap(kSize, kSize).toImage();
  return img.isNull() ? drawn : img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

TImageList* MakeFolderTreeImages(TComponent* owner) {
  auto* list = new TImageList(owner);
  list->SetSize(kSize, kSize);
  // This order must stay Folder, FolderOpen, Drive, Removable, Home, matching the kIcon values 0
  // to 4.
  list->Add(ThemedOr("folder", DrawFolder(false)));
  list->Add(ThemedOr("folder-open", DrawFolder(true)));
  list->Add(ThemedOr("drive-harddisk", DrawDrive(false)));
  list->Add(ThemedOr("drive-removable-media", DrawDrive(true)));
  list->Add(ThemedOr("user-home", DrawHome()));
  return list;
}

// The checks run in order and the first match decides. A removable drive root shows the removable
// icon, not the drive. A bookmark section still needs the folder flag. With flags folder|driveRoot
// and a path equal to home, the result is kIconDrive, not the house. An empty home never matches,
// so no node gets the house then.
int FolderImageIndex(const FolderNodeData& d, bool expanded, const std::wstring& home) {
  if (!d.valid) return kIconNone;
  if ((d.flags & kNodeSection) && !(d.flags & kNodeBookmark)) return kIconNone;
  if (!(d.flags & kNodeFolder)) return kIconNone;
  if (d.flags & kNodeRemovable) return kIconRemovable;
  if (d.flags & kNodeDriveRoot) return kIconDrive;
  if (!home.empty() && d.path == home) return kIconHome;
  return expanded ? kIconFolderOpen : kIconFolder;
}

}  // namespace browse
