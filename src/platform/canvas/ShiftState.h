// Keyboard modifiers and mouse buttons as one small set, the form in which
// mouse and key events reach the program's handlers.
#pragma once

#include <cstdint>

#include <Qt>

namespace canvas {

enum TShiftStateItem : std::uint8_t {
  ssShift = 1 << 0,
  ssAlt = 1 << 1,
  ssCtrl = 1 << 2,
  ssLeft = 1 << 3,
  ssRight = 1 << 4,
  ssMiddle = 1 << 5,
  ssDouble = 1 << 6,  // the event is the second click of a double click
};

class TShiftState {
 public:
  constexpr TShiftState() = default;
  constexpr TShiftState(TShiftStateItem item) : bits_(item) {}

  constexpr bool Contains(TShiftStateItem item) const { return (bits_ & item) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr std::uint8_t Bits() const { return bits_; }

  // Only the keyboard part: Shift, Alt, Ctrl.
  constexpr TShiftState Keys() const { return FromBits(bits_ & (ssShift | ssAlt | ssCtrl)); }

  constexpr TShiftState& operator|=(TShiftState other) {
    bits_ |= other.bits_;
    return *this;
  }
  constexpr TShiftState& operator-=(TShiftState other) {
    bits_ &= std::uint8_t(~other.bits_);
    return *this;
  }
  friend constexpr TShiftState operator|(TShiftState a, TShiftState b) { return a |= b; }
  friend constexpr TShiftState operator-(TShiftState a, TShiftState b) { return a -= b; }
  friend constexpr bool operator==(TShiftState a, TShiftState b) = default;

  static constexpr TShiftState FromBits(unsigned bits) {
    TShiftState s;
    s.bits_ = std::uint8_t(bits & 0x7F);
    return s;
  }

 private:
  std::uint8_t bits_ = 0;
};

constexpr TShiftState operator|(TShiftStateItem a, TShiftStateItem b) {
  return TShiftState(a) | TShiftState(b);
}

enum TMouseButton : std::uint8_t { mbLeft, mbRight, mbMiddle };

// Meta (the "Windows" key) has no place in the set and is dropped.
TShiftState ShiftStateFromQt(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = {});
// Left for any button other than right and middle (back/forward included).
TMouseButton MouseButtonFromQt(Qt::MouseButton button);

}  // namespace canvas
