// Taskbar presence: progress, overlay icon and thumbnail buttons.
//
// The six tbl_* calls keep their shape for the main window; what they do is
// up to the installed TaskbarLayer: nothing (the default), recording (for
// tests), or the launcher-entry signal that docks read on Linux desktops.
// Buttons, image list and overlay are also remembered here for other
// consumers (a media-player interface) whatever the layer.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qvlib {

struct tbl_window {
  std::uintptr_t id = 0;  // the window system's id of the main window
};

struct tbl_imagelist {
  std::uintptr_t id = 0;
  int count = 0;
};

struct tbl_icon {
  std::uintptr_t id = 0;  // 0: none
};

// Mask bits of a thumbnail button.
enum : unsigned {
  kThumbBitmap = 1,
  kThumbIcon = 2,
  kThumbTooltip = 4,
  kThumbFlags = 8,
};

inline constexpr int kThumbTipSize = 260;

struct tbl_thumbbutton {
  unsigned mask = 0;
  unsigned id = 0;
  unsigned bitmap = 0;
  tbl_icon icon;
  wchar_t tip[kThumbTipSize] = {};  // NUL-terminated; longer tips are cut
  unsigned flags = 0;
};

// Copies text into button.tip, cut to fit with its NUL.
void SetThumbTip(tbl_thumbbutton& button, const std::wstring& text);

// Progress states, as the main window passes them.
enum : int {
  kTblNoProgress = 0,
  kTblIndeterminate = 1,
  kTblNormal = 2,
  kTblError = 4,
  kTblPaused = 8,
};

class TaskbarLayer {
 public:
  virtual ~TaskbarLayer() = default;
  // The message that announces a re-created taskbar button; 0 for none.
  virtual unsigned Init(tbl_window window) = 0;
  virtual bool SetImageList(tbl_window window, const tbl_imagelist& images) = 0;
  virtual bool AddButtons(tbl_window window, const std::vector<tbl_thumbbutton>& buttons) = 0;
  virtual void SetProgressValue(tbl_window window, std::uint64_t done, std::uint64_t total) = 0;
  virtual void SetProgressState(tbl_window window, int state) = 0;
  virtual void SetOverlay(tbl_window window, tbl_icon icon, const std::wstring& description) = 0;
};

// Does nothing; buttons and image list are accepted.
class NullTaskbarLayer : public TaskbarLayer {
 public:
  unsigned Init(tbl_window) override { return 0; }
  bool SetImageList(tbl_window, const tbl_imagelist&) override { return true; }
  bool AddButtons(tbl_window, const std::vector<tbl_thumbbutton>&) override { return true; }
  void SetProgressValue(tbl_window, std::uint64_t, std::uint64_t) override {}
  void SetProgressState(tbl_window, int) override {}
  void SetOverlay(tbl_window, tbl_icon, const std::wstring&) override {}
};

// Records every call with its values, for tests of the callers.
class RecordingTaskbarLayer : public TaskbarLayer {
 public:
  enum class Op { Init, ImageList, AddButtons, ProgressValue, ProgressState, Overlay };
  struct Call {
    Op op = Op::Init;
    std::uintptr_t window = 0;
    std::uint64_t a = 0;  // image list id, button count, done, state, icon id
    std::uint64_t b = 0;  // image count, total
    std::wstring text;    // overlay description
    std::vector<tbl_thumbbutton> buttons;
  };

  explicit RecordingTaskbarLayer(unsigned message = 0) : message_(message) {}

  unsigned Init(tbl_window window) override;
  bool SetImageList(tbl_window window, const tbl_imagelist& images) override;
  bool AddButtons(tbl_window window, const std::vector<tbl_thumbbutton>& buttons) override;
  void SetProgressValue(tbl_window window, std::uint64_t done, std::uint64_t total) override;
  void SetProgressState(tbl_window window, int state) override;
  void SetOverlay(tbl_window window, tbl_icon icon, const std::wstring& description) override;

  const std::vector<Call>& Calls() const { return calls_; }
  void Clear() { calls_.clear(); }

 private:
  unsigned message_;
  std::vector<Call> calls_;
};

// Installs the layer behind tbl_*; null puts the null layer back.
void SetTaskbarLayer(std::shared_ptr<TaskbarLayer> layer);
std::shared_ptr<TaskbarLayer> GetTaskbarLayer();

// What the window last handed over, whatever the layer did with it.
std::vector<tbl_thumbbutton> TaskbarRememberedButtons();
tbl_imagelist TaskbarRememberedImageList();
tbl_icon TaskbarRememberedOverlay(std::wstring* description = nullptr);

void tbl_init(tbl_window window, unsigned* message);
bool tbl_tbimagelist(tbl_window window, tbl_imagelist images);
bool tbl_tbadd(tbl_window window, int count, const tbl_thumbbutton* buttons);
// done of total; the main window passes total 1000.
void tbl_pbvalue(tbl_window window, std::uint64_t done, std::uint64_t total);
void tbl_pbstate(tbl_window window, int state);
// (window, no icon, null) removes the overlay.
void tbl_overlay(tbl_window window, tbl_icon icon, const wchar_t* description);

}  // namespace qvlib
