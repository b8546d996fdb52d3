// Option sets and colour slots of the tree view, with the names the views'
// set-up code uses. Bits marked "accepted" are stored and read back but
// change nothing: there is no editing, no check boxes, no animation, no
// tree lines and no static text in this view.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "platform/canvas/Color.h"

namespace treeview {

template <class E>
class OptionSet {
 public:
  constexpr OptionSet() = default;
  constexpr OptionSet(std::initializer_list<E> items) {
    for (E e : items) Include(e);
  }
  constexpr bool Contains(E e) const { return (bits_ >> unsigned(e)) & 1u; }
  constexpr void Include(E e) { bits_ |= std::uint64_t(1) << unsigned(e); }
  constexpr void Exclude(E e) { bits_ &= ~(std::uint64_t(1) << unsigned(e)); }
  constexpr void Set(E e, bool on) { on ? Include(e) : Exclude(e); }
  constexpr OptionSet& operator+=(E e) {
    Include(e);
    return *this;
  }
  constexpr OptionSet& operator-=(E e) {
    Exclude(e);
    return *this;
  }
  constexpr std::uint64_t Bits() const { return bits_; }
  friend constexpr bool operator==(OptionSet a, OptionSet b) { return a.bits_ == b.bits_; }

 private:
  std::uint64_t bits_ = 0;
};

enum PaintOption {
  toHideFocusRect,
  toHideSelection,  // selection not painted while the tree lacks the focus
  toHotTrack,       // the row under the pointer is hot (hand cursor)
  toPopupMode,
  toShowBackground,
  toShowButtons,  // expand triangles
  toShowDropmark,
  toShowHorzGridLines,
  toShowRoot,
  toShowTreeLines,  // accepted
  toShowVertGridLines,
  toThemeAware,  // selected and hot rows drawn by the widget style
  toUseBlendedImages,
  toGhostedIfUnfocused,
  toFullVertGridLines,
  toAlwaysHideSelection,
  toUseBlendedSelection,
  toStaticBackground,
  toUseExplorerTheme,
};

enum SelectionOption {
  toDisableDrawSelection,
  toExtendedFocus,
  toFullRowSelect,
  toLevelSelectConstraint,  // accepted
  toMiddleClickSelect,
  toMultiSelect,
  toRightClickSelect,
  toSiblingSelectConstraint,  // accepted
  toCenterScrollIntoView,
  toSimpleDrawSelection,
};

enum MiscOption {
  toAcceptOLEDrop,
  toCheckSupport,  // accepted
  toEditable,      // accepted
  toFullRepaintOnResize,
  toGridExtensions,
  toInitOnSave,
  toReportMode,
  toToggleOnDblClick,
  toWheelPanning,  // the middle button pans: press and drag, or click, move, click
  toReadOnly,
  toVariableNodeHeight,  // OnMeasureItem sets each row's height
  toFullRowDrag,
  toEditOnClick,     // accepted
  toEditOnDblClick,  // accepted
};

enum AutoOption {
  toAutoDropExpand,      // a collapsed node resting under a drag expands (AutoExpandDelay)
  toAutoExpand,          // a node focused by mouse or keys is expanded
  toAutoScroll,          // dragging or rubber-band selecting near an edge scrolls
  toAutoScrollOnExpand,  // an expanded node's children are scrolled into view
  toAutoSort,            // the tree re-sorts by the header's sort column when it changes
  toAutoSpanColumns,
  toAutoTristateTracking,
  toAutoHideButtons,
  toAutoDeleteMovedNodes,
  toDisableAutoscrollOnFocus,
  toAutoChangeScale,
};

enum StringOption {
  toSaveCaptions,
  toShowStaticText,  // accepted
  toAutoAcceptEditChange,
};

enum AnimationOption {
  toAnimatedToggle,          // accepted
  toAdvancedAnimatedToggle,  // accepted
};

struct TreeOptions {
  OptionSet<PaintOption> PaintOptions{toShowButtons,   toShowDropmark, toShowRoot,
                                      toShowTreeLines, toThemeAware,   toUseBlendedImages};
  OptionSet<SelectionOption> SelectionOptions;
  OptionSet<MiscOption> MiscOptions{toAcceptOLEDrop, toFullRepaintOnResize, toInitOnSave,
                                    toToggleOnDblClick, toWheelPanning};
  OptionSet<AutoOption> AutoOptions{toAutoDropExpand, toAutoScrollOnExpand, toAutoTristateTracking,
                                    toAutoDeleteMovedNodes, toAutoChangeScale};
  OptionSet<StringOption> StringOptions{toSaveCaptions, toAutoAcceptEditChange};
  OptionSet<AnimationOption> AnimationOptions;
};

// Colour slots. Selection colours apply when the style does not draw the
// selection (neither toThemeAware nor toUseExplorerTheme).
struct TreeColors {
  canvas::TColor GridLineColor = canvas::clBtnFace;
  canvas::TColor TreeLineColor = canvas::clBtnShadow;  // accepted
  canvas::TColor BorderColor = canvas::clBtnFace;
  canvas::TColor HotColor = canvas::clWindowText;  // font colour of the hot row
  canvas::TColor FocusedSelectionColor = canvas::clHighlight;
  canvas::TColor FocusedSelectionBorderColor = canvas::clHighlight;
  canvas::TColor UnfocusedSelectionColor = canvas::clBtnFace;
  canvas::TColor UnfocusedSelectionBorderColor = canvas::clBtnFace;
  canvas::TColor SelectionRectangleBlendColor = canvas::clHighlight;
  canvas::TColor SelectionRectangleBorderColor = canvas::clHighlight;
  canvas::TColor SelectionTextColor = canvas::clHighlightText;
  canvas::TColor DropMarkColor = canvas::clHighlight;
  canvas::TColor DropTargetColor = canvas::clHighlight;
  canvas::TColor DropTargetBorderColor = canvas::clHighlight;
  canvas::TColor DisabledColor = canvas::clBtnShadow;
  canvas::TColor HeaderHotColor = canvas::clBtnShadow;
};

enum ScrollBarsKind { ssNone, ssHorizontal, ssVertical, ssBoth };

struct ScrollBarOptions {
  ScrollBarsKind ScrollBars = ssBoth;
  int VerticalIncrement = 20;
  int HorizontalIncrement = 20;
};

enum HintMode { hmDefault, hmHint, hmHintAndDefault, hmTooltip };

}  // namespace treeview
