// Points and rectangles with exclusive right and bottom edges: a rectangle
// (0, 0, 10, 10) covers pixels 0..9 in both directions, so Width() is
// Right - Left and neighbouring rectangles share an edge value.
#pragma once

#include <QPoint>
#include <QRect>

namespace canvas {

struct TPoint {
  int X = 0;
  int Y = 0;

  constexpr TPoint() = default;
  constexpr TPoint(int x, int y) : X(x), Y(y) {}
  explicit TPoint(const QPoint& p) : X(p.x()), Y(p.y()) {}
  QPoint ToQPoint() const { return QPoint(X, Y); }
  friend constexpr bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  constexpr TRect() = default;
  constexpr TRect(int left, int top, int right, int bottom)
      : Left(left), Top(top), Right(right), Bottom(bottom) {}
  explicit TRect(const QRect& r)
      : Left(r.x()), Top(r.y()), Right(r.x() + r.width()), Bottom(r.y() + r.height()) {}

  constexpr int Width() const { return Right - Left; }
  constexpr int Height() const { return Bottom - Top; }
  constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  constexpr bool Contains(TPoint p) const {
    return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom;
  }
  constexpr TRect Inflated(int dx, int dy) const {
    return TRect(Left - dx, Top - dy, Right + dx, Bottom + dy);
  }
  constexpr TRect Offset(int dx, int dy) const {
    return TRect(Left + dx, Top + dy, Right + dx, Bottom + dy);
  }
  // Empty (all zero) when the two do not overlap.
  constexpr TRect Intersected(const TRect& o) const {
    TRect r(Left > o.Left ? Left : o.Left, Top > o.Top ? Top : o.Top,
            Right < o.Right ? Right : o.Right, Bottom < o.Bottom ? Bottom : o.Bottom);
    return r.IsEmpty() ? TRect() : r;
  }
  QRect ToQRect() const { return QRect(Left, Top, Width(), Height()); }
  friend constexpr bool operator==(const TRect&, const TRect&) = default;
};

}  // namespace canvas
