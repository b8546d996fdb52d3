// What a drag out of the program carries, and when a press becomes a drag.
//
// TDropObject keeps the offered kinds in kind order and the files of the
// file-list kind; MakeMimeData builds the Qt data for a drag. Only the file
// list (kind 5) is ever offered, as text/uri-list; the other kinds exist to
// be cleared and have no format here. TDropSource tracks a left press and
// says once per press when the pointer has moved past a threshold.
#pragma once

#include <QString>
#include <QStringList>
#include <Qt>
#include <set>
#include <string>
#include <vector>

class QMimeData;

namespace browse {

class TDropObject {
 public:
  enum formatType_t {
    ftText = 1,
    ftUnicodeText = 2,
    ftUrlA = 3,
    ftUrlW = 4,
    ftFileList = 5,
    ftFileNameA = 6,
    ftFileNameW = 7,
    ftFileGroupDescriptor = 8,
    ftFileContents = 9,
  };

  // False when the kind was registered already.
  bool AddFormatKind(formatType_t kind) { return kinds_.insert(kind).second; }
  void RemoveFormatKind(formatType_t kind) { kinds_.erase(kind); }
  // Registers the file list anew, empty.
  void InitFileList();
  void AddFile(const std::wstring& path) { files_.push_back(path); }
  void ClearFileList();
  void ClearAll();

  const std::vector<std::wstring>& Files() const { return files_; }
  // The MIME types offered, in kind order (formats() of the drag data).
  QStringList EnumFormatEtc() const;
  // Whether a type is offered (hasFormat of the drag data).
  bool QueryGetData(const QString& mimeType) const;
  // New drag data for the offered kinds; the caller owns it.
  QMimeData* MakeMimeData() const;

 private:
  std::set<formatType_t> kinds_;
  std::vector<std::wstring> files_;
};

class TDropSource {
 public:
  void MouseDown(Qt::MouseButton button, int x, int y);
  void MouseUp(Qt::MouseButton button);
  // True exactly once per left press: when the pointer is farther than
  // `threshold` pixels (straight line) from where it was pressed.
  bool MouseMove(int x, int y, int threshold);

 private:
  int downX_ = 0;
  int downY_ = 0;
  bool armed_ = false;
  bool started_ = false;
};

}  // namespace browse
