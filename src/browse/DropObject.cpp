/*
 * Keeps the format kinds a drag out of the program offers, and the files of the file-list kind,
 * which MakeMimeData turns into text/uri-list data. TDropSource watches a left press and says
 * once, during later moves, when the pointer has gone far enough to start a drag.
 */
#include "browse/DropObject.h"

#include <QMimeData>

#include "browse/UriList.h"

namespace browse {

void TDropObject::InitFileList() {
  ClearFileList();
  AddFormatKind(ftFileList);
}

void TDropObject::ClearFileList() {
  RemoveFormatKind(ftFileList);
  files_.clear();
}

void TDropObject::ClearAll() {
  for (formatType_t kind : {ftText, ftUnicodeText, ftUrlA, ftUrlW, ftFileNameA, ftFileNameW,
                            ftFileGroupDescriptor, ftFileContents}) {
    RemoveFormatKind(kind);
  }
  ClearFileList();
}

QStringList TDropObject::EnumFormatEtc() const {
  QStringList formats;
  // Only the file-list kind yields a MIME type, so other registered kinds are never offered.
  if (kinds_.count(ftFileList)) formats << QString::fromLatin1(browse::kUriListMimeType);
  return formats;
}

bool TDropObject::QueryGetData(const QString& mimeType) const {
  return EnumFormatEtc().contains(mimeType);
}

QMimeData* TDropObject::MakeMimeData() const {
  auto* data = new QMimeData;
  if (kinds_.count(ftFileList)) {
    const std::string uris = browse::EncodeUriList(files_);
    data->setData(QString::fromLatin1(browse::kUriListMimeType),
                  QByteArray(uris.data(), qsizetype(uris.size())));
  }
  return data;
}

void TDropSource::MouseDown(Qt::MouseButton button, int x, int y) {
  if (button == Qt::LeftButton) {
    downX_ = x;
    downY_ = y;
    armed_ = true;
  }
  // Any press clears started_, but only a left press arms a new drag.
  started_ = false;
}

void TDropSource::MouseUp(Qt::MouseButton button) {
  if (button == Qt::LeftButton) armed_ = false;
  started_ = false;
}

bool TDropSource::MouseMove(int x, int y, int threshold) {
  if (!armed_ || started_) return false;
  const long long dx = x - downX_;
  const long long dy = y - downY_;
  // Squared distances in long long avoid a square root and int overflow. With threshold 4, a move
  // of (2,2) gives 8 ≤ 16 and waits, while (3,3) gives 18 and starts; further moves return false
  // until the next press.
  if (dx * dx + dy * dy <= static_cast<long long>(threshold) * threshold) return false;
  started_ = true;
  armed_ = false;
  return true;
}

}  // namespace browse
