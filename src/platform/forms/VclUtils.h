// Small operations over forms and controls that the windows and threads
// share: freezing redraw, showing, hiding and dragging forms, focusing
// safely, bitmaps, PNG and font resources, menus, stopping threads, and a
// library loaded at run time.
#pragma once

#include <map>
#include <memory>
#include <string>

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QString>

#include "platform/forms/Controls.h"
#include "platform/threads/Thread.h"

namespace forms {

class TForm;
class TImage;
class TLabel;
class TMenuItem;
class TPanel;
class TPopupMenu;

// False for a null control, one that is not effectively shown (itself and
// every parent visible, in a shown window) or one that is disabled;
// otherwise it takes the focus. Never throws.
// (Every layer control is a QWidget.)
bool SafeSetFocus(QWidget* control);

// Freezes painting of a shown control for a scope; unfrozen, the control
// and its children are repainted. A control that is not shown is left
// alone, and nothing is done for it at the end either.
class AutoFreeze {
 public:
  AutoFreeze() = default;
  explicit AutoFreeze(QWidget* widget) { Freeze(widget); }
  ~AutoFreeze();
  AutoFreeze(const AutoFreeze&) = delete;
  AutoFreeze& operator=(const AutoFreeze&) = delete;

  void Freeze(QWidget* widget);
  bool Frozen() const { return frozen_; }

 private:
  QPointer<QWidget> widget_;
  bool frozen_ = false;
};

void DisableRedraw(QWidget* widget);
void EnableRedraw(QWidget* widget, bool repaint);

// Off the taskbar (a tool window), shown again when it was shown.
void HideTaskbarButton(TForm* form);
// All ignore a null form.
void MinimizeAndHide(TForm* form);
void ShowMaximized(TForm* form);
void RestoreAndShow(TForm* form);
bool IsMinimized(TForm* form);
// Lets the window manager move the window with the mouse, so a form
// without a title bar can be dragged by any area.
void StartWindowDrag(TForm* form);
// How many window drags were asked for so far (the window system may
// ignore them, as offscreen Qt does); tests read it.
int WindowDragsStarted();

void SetOpaque(TControl* control);
void FitLabelToPanel(TLabel* label, TPanel* panel);

// A pixel buffer: 8 bits indexed (grey), 16 bits RGB565, 24 bits RGB888,
// anything else 32 bits premultiplied ARGB. A size with a zero side holds
// no pixels and is still a valid bitmap.
class TBitmap {
 public:
  explicit TBitmap(int bits = 32);
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Bits() const { return bits_; }
  // Negative sides become 0. False when the pixels cannot be allocated;
  // the bitmap is then empty (0 x 0) and not Valid.
  bool SetSize(int width, int height);
  bool SetWidth(int width) { return SetSize(width, height_); }
  bool SetHeight(int height) { return SetSize(width_, height); }
  // False when the last allocation failed.
  bool Valid() const { return valid_; }
  QImage& Image() { return image_; }
  const QImage& Image() const { return image_; }

 private:
  QImage image_;
  int bits_;
  int width_ = 0;
  int height_ = 0;
  bool valid_ = true;
};

// Without reuse, or without a bitmap yet, a new bitmap of that size:
// true unless allocation fails. With reuse, the existing bitmap is resized:
// false when the size is the same (nothing changed) or allocation fails. A
// bitmap whose last allocation failed is allocated again.
bool PrepareBitmap(std::unique_ptr<TBitmap>& bitmap, int width, int height, bool reuse,
                   int bits = 32);

// Where named PNG resources and numbered font resources are read from:
// the root followed by the name or number. By default ":/png/" and
// ":/font_", the Qt resources the program is built with (":/font_2100").
void SetPngResourceRoot(const QString& root);
void SetFontResourceRoot(const QString& root);

// False for a null image, an empty name, or a resource that is missing or
// not a PNG with a positive size; the image keeps its picture then.
bool LoadPngResource(TImage* image, const std::wstring& name);
// The named PNG resource as an image; a null image when it is missing or
// not a PNG with a positive size.
QImage LoadPngImage(const std::wstring& name);

// A private font from its file's bytes: its id, or -1 for 14 bytes or
// fewer or data no font. UnloadFontResource ignores -1.
int LoadFontResource(const QByteArray& data);
int LoadFontResource(int resourceId);
void UnloadFontResource(int handle);

// An installed family of that name (compared without case, cut to 31
// characters).
bool FontExists(const std::wstring& faceName);

// Opens the menu below the control: (x, y + control height) in the
// control's coordinates.
void PopupMenuBelow(TPopupMenu* menu, TControl* control, int x, int y);

// Copies every item of source (captions, states, images, names, tags and
// handlers, with their sub-items) into new items of target; returns the
// number of top items copied.
int CopyMenuItems(TMenuItem* source, TMenuItem* target);
int CopyMenuItems(TPopupMenu* source, TPopupMenu* target);

// Terminates the thread, waits for it and deletes it; the pointer becomes
// null. Waiting runs the synchronised calls the thread may be blocked in,
// so a worker inside Synchronize cannot hold its own end up.
void StopThread(threads::TThread*& thread);
template <class T>
void StopThread(std::unique_ptr<T>& thread) {
  threads::StopThread(thread);
}

// A shared library loaded at run time by its absolute path.
class DLL {
 public:
  explicit DLL(bool unloadOnDestruction = true) : unload_(unloadOnDestruction) {}
  ~DLL();
  DLL(const DLL&) = delete;
  DLL& operator=(const DLL&) = delete;

  // False for a relative path or a library that cannot be loaded.
  bool Load(const std::string& absolutePath);
  bool IsLoaded() const { return handle_ != nullptr; }
  void Unload();
  // The address of an exported symbol (kept once found); null when absent.
  void* Resolve(const std::string& name);
  std::string LastError() const { return error_; }

 private:
  void* handle_ = nullptr;
  std::map<std::string, void*> procs_;
  bool unload_;
  std::string error_;
};

}  // namespace forms
