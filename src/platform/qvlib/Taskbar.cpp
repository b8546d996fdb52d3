/*
 * Holds one process-wide record behind the tbl_* calls: the installed TaskbarLayer plus the
 * buttons, image list and overlay the window last handed over, all under one mutex. Each tbl_*
 * call that carries such data stores it first and only then forwards it, so the remembered values
 * stand whatever the layer returns. The layer is fetched as a shared_ptr copy and the lock is
 * released before the layer runs, so a layer replaced meanwhile stays alive until its call ends.
 */
#include "platform/qvlib/Taskbar.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace qvlib {

namespace {

struct Remembered {
  std::mutex lock;
  std::shared_ptr<TaskbarLayer> layer;
  std::vector<tbl_thumbbutton> buttons;
  tbl_imagelist images;
  tbl_icon overlay;
  std::wstring overlayText;
};

Remembered& State() {
  // A function-local static is built on first use, so no caller depends on the order in which
  // static objects are set up.
  static Remembered state;
  return state;
}

std::shared_ptr<TaskbarLayer> Layer() {
  Remembered& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  // A missing layer, at start or after SetTaskbarLayer(nullptr), is replaced here by a fresh null
  // layer, so callers never get null.
  if (!s.layer) s.layer = std::make_shared<NullTaskbarLayer>();
  return s.layer;
}

}  // namespace

void SetThumbTip(tbl_thumbbutton& button, const std::wstring& text) {
  // Example: a 300-character text copies 259 characters and puts the NUL at tip[259]; an empty
  // text leaves just tip[0] = NUL.
  const std::size_t n = std::min<std::size_t>(text.size(), kThumbTipSize - 1);
  std::copy_n(text.data(), n, button.tip);
  button.tip[n] = L'\0';
}

// ---- Recording layer ----------------------------------------------------

namespace {

// Arguments a call does not use stay 0, so tests can compare whole entries; ProgressState, for
// example, records the state in a and 0 in b.
RecordingTaskbarLayer::Call MakeCall(RecordingTaskbarLayer::Op op, tbl_window window,
                                     std::uint64_t a = 0, std::uint64_t b = 0) {
  RecordingTaskbarLayer::Call call;
  call.op = op;
  call.window = window.id;
  call.a = a;
  call.b = b;
  return call;
}

}  // namespace

unsigned RecordingTaskbarLayer::Init(tbl_window window) {
  calls_.push_back(MakeCall(Op::Init, window));
  return message_;
}

bool RecordingTaskbarLayer::SetImageList(tbl_window window, const tbl_imagelist& images) {
  calls_.push_back(
      MakeCall(Op::ImageList, window, images.id, static_cast<std::uint64_t>(images.count)));
  return true;
}

bool RecordingTaskbarLayer::AddButtons(tbl_window window,
                                       const std::vector<tbl_thumbbutton>& buttons) {
  Call call = MakeCall(Op::AddButtons, window, buttons.size());
  call.buttons = buttons;
  calls_.push_back(std::move(call));
  return true;
}

void RecordingTaskbarLayer::SetProgressValue(tbl_window window, std::uint64_t done,
                                             std::uint64_t total) {
  calls_.push_back(MakeCall(Op::ProgressValue, window, done, total));
}

void RecordingTaskbarLayer::SetProgressState(tbl_window window, int state) {
  calls_.push_back(MakeCall(Op::ProgressState, window, static_cast<std::uint64_t>(state)));
}

void RecordingTaskbarLayer::SetOverlay(tbl_window window, tbl_icon icon,
                                       const std::wstring& description) {
  Call call = MakeCall(Op::Overlay, window, icon.id);
  call.text = description;
  calls_.push_back(std::move(call));
}

// ---- The installed layer ------------------------------------------------

void SetTaskbarLayer(std::shared_ptr<TaskbarLayer> layer) {
  Remembered& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.layer = std::move(layer);
}

std::shared_ptr<TaskbarLayer> GetTaskbarLayer() { return Layer(); }

std::vector<tbl_thumbbutton> TaskbarRememberedButtons() {
  Remembered& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.buttons;
}

tbl_imagelist TaskbarRememberedImageList() {
  Remembered& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.images;
}

tbl_icon TaskbarRememberedOverlay(std::wstring* description) {
  Remembered& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (description) *description = s.overlayText;
  return s.overlay;
}

void tbl_init(tbl_window window, unsigned* message) {
  // The layer is asked even when message is null; only its answer is dropped.
  const unsigned value = Layer()->Init(window);
  if (message) *message = value;
}

bool tbl_tbimagelist(tbl_window window, tbl_imagelist images) {
  {
    Remembered& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.images = images;
  }
  return Layer()->SetImageList(window, images);
}

bool tbl_tbadd(tbl_window window, int count, const tbl_thumbbutton* buttons) {
  std::vector<tbl_thumbbutton> list;
  // A null array or a count of 0 or less yields an empty list, which still replaces the remembered
  // buttons and is passed to the layer.
  if (buttons && count > 0) list.assign(buttons, buttons + count);
  // The last tip character is forced to NUL on the copies, so an unterminated tip from the caller
  // cannot run past the array for any later reader.
  for (tbl_thumbbutton& button : list) button.tip[kThumbTipSize - 1] = L'\0';
  {
    Remembered& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.buttons = list;
  }
  return Layer()->AddButtons(window, list);
}

void tbl_pbvalue(tbl_window window, std::uint64_t done, std::uint64_t total) {
  Layer()->SetProgressValue(window, done, total);
}

void tbl_pbstate(tbl_window window, int state) { Layer()->SetProgressState(window, state); }

void tbl_overlay(tbl_window window, tbl_icon icon, const wchar_t* description) {
  // A null description becomes empty text, both remembered and passed on.
  const std::wstring text = description ? description : L"";
  {
    Remembered& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.overlay = icon;
    s.overlayText = text;
  }
  Layer()->SetOverlay(window, icon, text);
}

}  // namespace qvlib
