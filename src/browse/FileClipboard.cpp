/*
 * Puts file paths on the system clipboard and reads them back as a copy or move. The formats are a
 * text/uri-list, a GNOME copied-files text of "cut" or "copy" followed by one URL per line, and a
 * KDE cut flag "1". MakeFileMimeData and ReadFileMimeData encode and decode these. The clipboard
 * functions wrap them, require the main thread and do nothing when the application has no GUI
 * clipboard.
 */
#include "browse/FileClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "browse/FileListChecks.h"
#include "browse/UriList.h"

namespace browse {

using namespace core;

namespace {

QByteArray Bytes(const std::string& text) {
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::string_view View(const QByteArray& bytes) {
  return std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()));
}

QClipboard* Clipboard() {
  // Null when the running application is not a QGuiApplication, so callers return 0 or do nothing.
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                      : nullptr;
}

}  // namespace

QMimeData* MakeFileMimeData(const std::vector<std::wstring>& paths, ClipboardEffect effect) {
  const bool cut = effect == ClipboardEffect::Move;
  // For two paths being moved, this becomes "cut\nURL1\nURL2", with each URL from FileNameToUrl.
  std::string gnome = cut ? "cut" : "copy";
  for (const std::wstring& path : paths) gnome += "\n" + FileNameToUrl(path);
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kUriListMimeType), Bytes(EncodeUriList(paths)));
  data->setData(QString::fromLatin1(kGnomeCopiedFilesMimeType), Bytes(gnome));
  if (cut) data->setData(QString::fromLatin1(kKdeCutSelectionMimeType), QByteArrayLiteral("1"));
  return data;
}

ClipboardFiles ReadFileMimeData(const QMimeData* data) {
  ClipboardFiles files;
  if (!data) return files;
  const QByteArray gnome = data->data(QString::fromLatin1(kGnomeCopiedFilesMimeType));
  const QByteArray kde = data->data(QString::fromLatin1(kKdeCutSelectionMimeType));
  // Either the GNOME "cut" line or the KDE flag makes the result a move.
  if (gnome.startsWith("cut") || kde == "1") files.effect = ClipboardEffect::Move;
  const QByteArray uris = data->data(QString::fromLatin1(kUriListMimeType));
  // The uri-list wins. The GNOME text is decoded only when the uri-list is empty, and then from
  // after its first line.
  if (!uris.isEmpty()) {
    files.paths = DecodeUriList(View(uris)).paths;
  } else if (const qsizetype eol = gnome.indexOf('\n'); eol >= 0) {
    files.paths = DecodeUriList(View(gnome.mid(eol + 1))).paths;
  }
  return files;
}

int CopyFilesToClipboard(const str::Dnts& list, ClipboardEffect effect) {
  QV_FILELIST_MAIN_THREAD();
  QClipboard* clipboard = Clipboard();
  if (!clipboard || list.Count() == 0) return 0;
  // The clipboard takes ownership of the new data. The count returned is the number of names
  // offered.
  clipboard->setMimeData(MakeFileMimeData(list.Names(), effect));
  return list.Count();
}

int ReadFilesFromClipboard(str::Dnts& list, ClipboardEffect& effect) {
  QV_FILELIST_MAIN_THREAD();
  list.Clear();
  effect = ClipboardEffect::Copy;
  QClipboard* clipboard = Clipboard();
  if (!clipboard) return 0;
  ClipboardFiles files = ReadFileMimeData(clipboard->mimeData());
  for (const std::wstring& path : files.paths) list.Add(path);
  list.Terminate();
  effect = files.effect;
  return list.Count();
}

void ClearClipboardCut(const std::vector<std::wstring>& paths) {
  QV_FILELIST_MAIN_THREAD();
  QClipboard* clipboard = Clipboard();
  if (!clipboard) return;
  ClipboardFiles files = ReadFileMimeData(clipboard->mimeData());
  // The clipboard is cleared only while it still holds a cut of exactly these paths, in the same
  // order.
  if (files.effect == ClipboardEffect::Move && files.paths == paths) clipboard->clear();
}

}  // namespace browse
