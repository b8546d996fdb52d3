// The mouse on the visualisation area, as commands. VizMouse keeps the
// hover state, the two position markers and the 10 s hover timeout, and
// turns each mouse event into the list of things the window must do; it
// calls nothing itself, so every rule can be checked without a window.
//
// The main window's pbVizMouse* handlers fill a VizMouseContext, call the
// matching method and run the returned commands in order (kSeekOrPlay:
// SeekToRatio, and PlayActiveFile(1, position) when that fails;
// kRampThenStop: RampVolumeThenQueue(mode 0, no action now, action 6,
// kStopRampMs) and UpdatePlayPosition(false)). The compositor reads
// HoverShown(), HoverX(), HoveredHandle() and, after UpdateMarkerColumns,
// the pointer-between-markers state. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Timers.h"

namespace render {

enum class VizButton { kLeft, kRight, kMiddle };

struct VizModifiers {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  bool Any() const { return alt || ctrl || shift; }
};

enum class VizCursor { kDefault, kHand, kSizeHorizontal };

enum class VizCmdKind {
  kComposeNow,
  kCompose,         // paced by the compositor
  kRenderAnalyzer,  // analyzer types 3 and 4
  kHoverPoint,      // x, y: the waveform and analyzer objects' hover point
  kResetHover,      // both objects forget it
  kSetCursor,       // cursor
  kHidePointer,     // blank cursor until the pointer leaves
  kShowPointer,
  kSeek,            // position
  kSeekOrPlay,      // position; a failed seek restarts the file there
  kResetMarkers,
  kPlayFocusedFile,
  kTogglePause,     // and restart a Space hold being measured
  kOpenDonatePage,
  kBeginDragStart,
  kBeginDragEnd,
  kRampThenStop,
  kClearSelection,
};

struct VizCommand {
  VizCmdKind kind;
  double position = 0.0;
  int x = 0;
  int y = 0;
  VizCursor cursor = VizCursor::kDefault;

  bool operator==(const VizCommand&) const = default;
};

using VizCommands = std::vector<VizCommand>;

struct VizMouseContext {
  int width = 0;  // pbViz's client width
  int vizType = 1;
  std::uint32_t vizFlags = 0;
  bool streamStopped = false;
  // The selection as fractions of the file (-1 = not set); an end at or
  // below 0 is still awaited and has no handle.
  double selectionStart = -1.0;
  double selectionEnd = -1.0;
  int* watermarkSlot = nullptr;
};

class VizMouse {
 public:
  static constexpr std::uint32_t kHoverTimeoutMs = 10000;
  static constexpr std::uint32_t kStopRampMs = 55;
  // How far from a selection line (in pixels) the pointer grabs it.
  static constexpr int kHandleGripPx = 3;

  VizMouse();

  VizCommands Enter(int x, int y, const VizMouseContext& ctx);
  VizCommands Leave(const VizMouseContext& ctx);
  VizCommands Move(int x, int y, VizModifiers mods, const VizMouseContext& ctx);
  VizCommands Down(VizButton button, VizModifiers mods, int x, int y, const VizMouseContext& ctx);
  VizCommands Up(VizButton button, VizModifiers mods, int x, int y, const VizMouseContext& ctx);

  // The marker columns for a view width pixels wide (the compose does
  // this every frame); both 0 unless marker 2 is set.
  void UpdateMarkerColumns(int width);
  void ResetMarkers();

  // Hovering, the 10 s timeout not reached, the pointer not between the
  // markers.
  bool HoverShown();
  bool Hovering() const { return hovering_; }
  bool Pressed() const { return pressed_; }
  int HoverX() const { return hoverX_; }
  int HoverY() const { return hoverY_; }
  // The selection handle under the pointer: 0 none, 2 start, 3 end. Found
  // by a move without modifier keys; kept while a button is held, so a
  // handle being dragged stays the hovered one.
  int HoveredHandle() const { return hoveredHandle_; }
  bool BetweenMarkers() const { return betweenMarkers_; }
  double Marker(int i) const { return marker_[i & 1]; }
  int MarkerColumn(int i) const { return column_[i & 1]; }

 private:
  VizCommands CtrlClick(VizButton button, int x, const VizMouseContext& ctx);
  VizCommands LeftClick(int x, const VizMouseContext& ctx);
  void SetCursor(VizCommands& out, VizCursor cursor) const;
  static int HandleAt(int x, const VizMouseContext& ctx);

  bool hovering_ = false;
  bool pressed_ = false;
  bool pointerHidden_ = false;
  bool betweenMarkers_ = false;
  VizButton lastButton_ = VizButton::kLeft;
  int hoverX_ = -1;
  int hoverY_ = -1;
  int hoveredHandle_ = 0;
  double marker_[2] = {0.0, 0.0};
  int column_[2] = {0, 0};
  core::OneShotDebounce hoverTimeout_;
};

}  // namespace render
