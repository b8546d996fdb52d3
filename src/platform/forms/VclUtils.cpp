/*
 * Holds small helpers that the forms and threads share. AutoFreeze and the redraw pair switch
 * widget painting off and back on, and the form helpers drive window state, dragging and focus.
 * TBitmap and PrepareBitmap keep a QImage whose format follows a bit depth. The PNG and font
 * loaders read from resource roots held in two file-level strings that the setters replace.
 * CopyMenuItems clones menu trees through the recursive CopyItem, and DLL wraps dlopen with a
 * cache of resolved symbols.
 */
#include "platform/forms/VclUtils.h"

#include <dlfcn.h>

#include <algorithm>

#include <QFile>
#include <QFontDatabase>
#include <QWindow>

#include "platform/forms/Forms.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"

namespace forms {

using namespace canvas;
using namespace threads;

// isVisible is false when the widget or any ancestor is hidden, so an unshown control is refused
// before it is asked to take focus.
bool SafeSetFocus(QWidget* control) {
  if (!control || !control->isVisible()) return false;
  try {
    if (!control->isEnabled()) return false;
    control->setFocus(Qt::OtherFocusReason);
    return true;
  } catch (...) {
    return false;
  }
}

namespace {

// These are read on each load, so a root changed with the setters applies only to later loads.
QString g_pngRoot = QStringLiteral(":/png/");
QString g_fontRoot = QStringLiteral(":/font_");

// Each sub-item is created owned by the target item, added, then filled recursively, so the whole
// subtree is cloned; the handler members are copied as values.
void CopyItem(const TMenuItem* from, TMenuItem* to) {
  to->SetBitmap(from->Bitmap());
  to->SetCaption(from->Caption());
  to->SetChecked(from->Checked());
  to->SetDefault(from->Default());
  to->SetEnabled(from->Enabled());
  to->SetGroupIndex(from->GroupIndex());
  to->SetHelpContext(from->HelpContext());
  to->SetHint(from->Hint());
  to->SetImageIndex(from->ImageIndex());
  to->SetName(from->Name());
  to->SetRadioItem(from->RadioItem());
  to->Tag = from->Tag;
  to->SetVisible(from->Visible());
  to->OnClick = from->OnClick;
  to->OnDrawItem = from->OnDrawItem;
  to->OnMeasureItem = from->OnMeasureItem;
  for (int i = 0; i < from->Count(); ++i) {
    auto* item = new TMenuItem(to);
    to->Add(item);
    CopyItem(from->Items(i), item);
  }
}

}  // namespace

AutoFreeze::~AutoFreeze() {
  // frozen_ is cleared first. widget_ is a QPointer, so a widget destroyed during the scope reads
  // as null and is skipped.
  if (!frozen_) return;
  frozen_ = false;
  if (widget_) EnableRedraw(widget_, true);
}

void AutoFreeze::Freeze(QWidget* widget) {
  // A second Freeze while frozen is ignored, so only the first widget is restored at the end.
  if (frozen_ || !widget || !widget->isVisible()) return;
  widget_ = widget;
  widget->setUpdatesEnabled(false);
  frozen_ = true;
}

void DisableRedraw(QWidget* widget) {
  if (widget) widget->setUpdatesEnabled(false);
}

void EnableRedraw(QWidget* widget, bool repaint) {
  if (!widget) return;
  widget->setUpdatesEnabled(true);
  // Children are painted with the region of their parent.
  if (repaint && widget->isVisible()) widget->update();
}

void HideTaskbarButton(TForm* form) {
  if (form) form->SetShowInTaskbar(false);
}

// The main form minimizes the whole application, and any other form minimizes only itself. The
// form is then hidden and its state set to minimized once more after the hide.
void MinimizeAndHide(TForm* form) {
  if (!form) return;
  if (Application && Application->MainForm() == form)
    Application->Minimize();
  else
    form->SetWindowState(wsMinimized);
  form->Hide();
  form->SetWindowState(wsMinimized);
}

void ShowMaximized(TForm* form) {
  if (!form) return;
  // The state is set before Show so the form appears already maximized.
  form->SetWindowState(wsMaximized);
  form->Show();
  if (Application) Application->BringToFront();
}

void RestoreAndShow(TForm* form) {
  if (!form) return;
  // Only a minimized form is set back to normal; a maximized one stays maximized.
  if (form->WindowState() == wsMinimized) form->SetWindowState(wsNormal);
  form->Show();
  form->BringToFront();
}

bool IsMinimized(TForm* form) { return form && form->WindowState() == wsMinimized; }

namespace {
int windowDragsStarted = 0;
}  // namespace

void StartWindowDrag(TForm* form) {
  if (!form) return;
  // The drag is counted before the window handle is checked, so a form without a native window
  // still counts as a drag asked for.
  ++windowDragsStarted;
  if (QWindow* w = form->windowHandle()) w->startSystemMove();
}

int WindowDragsStarted() { return windowDragsStarted; }

void SetOpaque(TControl* control) {
  if (control) control->AddControlStyle(csOpaque);
}

void FitLabelToPanel(TLabel* label, TPanel* panel) {
  if (!label || !panel) return;
  label->SetBounds(0, 0, panel->ClientWidth(), panel->ClientHeight());
}

// ---------------------------------------------------------------------------

TBitmap::TBitmap(int bits) : bits_(bits) {}

bool TBitmap::SetSize(int width, int height) {
  // Negative sides clamp to 0; for example SetSize(-3, 10) stores 0 x 10 and takes the empty
  // branch below.
  width = std::max(0, width);
  height = std::max(0, height);
  width_ = width;
  height_ = height;
  if (width == 0 || height == 0) {
    image_ = QImage();
    valid_ = true;
    return true;
  }
  QImage::Format format = QImage::Format_ARGB32_Premultiplied;
  // 32 bits, and any value not listed, keep the premultiplied ARGB format.
  switch (bits_) {
    case 8:
      format = QImage::Format_Indexed8;
      break;
    case 16:
      format = QImage::Format_RGB16;
      break;
    case 24:
      format = QImage::Format_RGB888;
      break;
    default:
      break;
  }
  QImage image(width, height, format);
  valid_ = !image.isNull();
  if (!valid_) {
    // Holding no pixels, it must not claim the size it was asked for: a
    // later request for the same size would be taken as nothing to do.
    image_ = QImage();
    width_ = 0;
    height_ = 0;
    return false;
  }
  // An indexed image needs a color table. Entry i is the grey (i, i, i), so index 0 is black.
  if (format == QImage::Format_Indexed8) {
    QList<QRgb> grey;
    for (int i = 0; i < 256; ++i) grey.push_back(qRgb(i, i, i));
    image.setColorTable(grey);
  }
  // Filling with 0 gives black for the indexed and RGB formats and fully transparent pixels for
  // ARGB.
  image.fill(0);
  image_ = std::move(image);
  return true;
}

// Sides are clamped here too, so the comparison sees the same sizes SetSize would store. For
// example, with reuse and a valid 100 x 50 bitmap, asking for 100 x 50 returns false without
// touching it. Asking for 100 x -5 clamps to 100 x 0, which differs, so the bitmap is resized and
// the call returns true.
bool PrepareBitmap(std::unique_ptr<TBitmap>& bitmap, int width, int height, bool reuse, int bits) {
  width = std::max(0, width);
  height = std::max(0, height);
  if (!reuse || !bitmap) {
    bitmap = std::make_unique<TBitmap>(bits);
    return bitmap->SetSize(width, height);
  }
  if (bitmap->Valid() && bitmap->Width() == width && bitmap->Height() == height) return false;
  return bitmap->SetSize(width, height);
}

void SetPngResourceRoot(const QString& root) { g_pngRoot = root; }
void SetFontResourceRoot(const QString& root) { g_fontRoot = root; }

QImage LoadPngImage(const std::wstring& name) {
  QImage picture;
  // The path is the PNG root followed by the name. The format is forced to PNG, so a file in
  // another format fails to load.
  if (name.empty() || !picture.load(g_pngRoot + ToQString(name), "PNG")) return {};
  if (picture.width() <= 0 || picture.height() <= 0) return {};
  return picture;
}

bool LoadPngResource(TImage* image, const std::wstring& name) {
  if (!image) return false;
  QImage picture = LoadPngImage(name);
  if (picture.isNull()) return false;
  // The image is changed only after a non-null picture has been loaded.
  image->SetPicture(picture);
  return true;
}

int LoadFontResource(const QByteArray& data) {
  if (data.size() <= 14) return -1;
  return QFontDatabase::addApplicationFontFromData(data);
}

int LoadFontResource(int resourceId) {
  // The resource id is appended in decimal to the font root.
  QFile file(g_fontRoot + QString::number(resourceId));
  if (!file.open(QIODevice::ReadOnly)) return -1;
  return LoadFontResource(file.readAll());
}

void UnloadFontResource(int handle) {
  if (handle != -1) QFontDatabase::removeApplicationFont(handle);
}

bool FontExists(const std::wstring& faceName) {
  // Only the first 31 characters take part. An empty name matches as soon as any family is
  // installed, and with no families installed the result is false.
  const QString name = ToQString(faceName.substr(0, 31));
  const QStringList families = QFontDatabase::families();
  return std::any_of(families.begin(), families.end(), [&](const QString& f) {
    return name.isEmpty() || f.compare(name, Qt::CaseInsensitive) == 0;
  });
}

void PopupMenuBelow(TPopupMenu* menu, TControl* control, int x, int y) {
  if (!menu || !control) return;
  // Adding the height moves the point from the control's top edge to below its bottom edge before
  // it is converted to screen coordinates.
  const TPoint p = control->ClientToScreen(TPoint(x, y + control->Height()));
  menu->Popup(p.X, p.Y);
}

int CopyMenuItems(TMenuItem* source, TMenuItem* target) {
  if (!source || !target) return 0;
  for (int i = 0; i < source->Count(); ++i) {
    auto* item = new TMenuItem(target);
    target->Add(item);
    CopyItem(source->Items(i), item);
  }
  // Only top-level items are counted, not their sub-items.
  return source->Count();
}

int CopyMenuItems(TPopupMenu* source, TPopupMenu* target) {
  if (!source || !target) return 0;
  return CopyMenuItems(source->Items(), target->Items());
}

void StopThread(TThread*& thread) {
  if (!thread) return;
  // Terminate comes before WaitFor, so the thread is asked to end before the caller blocks on it.
  // Nulling the caller's pointer prevents a second delete.
  thread->Terminate();
  thread->WaitFor();
  delete thread;
  thread = nullptr;
}

DLL::~DLL() {
  // With unloadOnDestruction false, the library stays loaded after this object is gone.
  if (unload_) Unload();
}

bool DLL::Load(const std::string& absolutePath) {
  // A relative path is rejected before Unload, so a library already loaded stays loaded. A path
  // that fails in dlopen has already unloaded it.
  if (absolutePath.empty() || absolutePath.front() != '/') {
    error_ = "not an absolute path";
    return false;
  }
  Unload();
  // RTLD_NOW resolves every undefined symbol at load time, so unresolved ones make Load fail
  // rather than a later call. RTLD_LOCAL keeps the library's symbols from being used to resolve
  // other libraries.
  handle_ = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* e = dlerror();
    error_ = e ? e : "cannot load";
    return false;
  }
  error_.clear();
  return true;
}

void DLL::Unload() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
  // Cached addresses belong to the closed library, so they are dropped with it.
  procs_.clear();
}

void* DLL::Resolve(const std::string& name) {
  if (!handle_) return nullptr;
  auto it = procs_.find(name);
  if (it != procs_.end()) return it->second;
  void* p = dlsym(handle_, name.c_str());
  // Only found symbols are cached; a missing name is looked up again on every call.
  if (p) procs_.emplace(name, p);
  return p;
}

}  // namespace forms
