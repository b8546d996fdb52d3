#include "platform/drawing/DirectRaster.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace drawing::raster {

namespace {

// Coordinates further out than this are clipped away long before they
// matter; holding them here keeps every conversion to int defined.
constexpr double kFar = 1 << 24;

double Hold(double v) { return std::clamp(v, -kFar, kFar); }

// Each on its own: a sum of finite coordinates can overflow.
bool AllFinite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

// Qt's conversion to 26.6 fixed point truncates towards zero.
std::int64_t Fixed(double v) { return std::int64_t(Hold(v) * 64.0); }
// The pixel whose span [n, n + 1) holds the point, rounded half up, as
// the stroker rounds the ends of the major axis.
int RoundedEnd(double v) { return int((Fixed(v) + 32) >> 6); }
// The pixel the minor axis falls in.
int Truncated(double v) { return int(Fixed(v) >> 6); }

void Blend(std::uint32_t* px, std::uint32_t src) {
  *px = (src >> 24) == 255 ? src : Over(*px, src);
}

}  // namespace

bool IsAxisAligned(double x1, double y1, double x2, double y2) { return (x1 == x2) != (y1 == y2); }

void AxisLine(const Target& t, std::uint32_t premul, double x1, double y1, double x2, double y2,
              const std::vector<int>* dashes) {
  if (!IsAxisAligned(x1, y1, x2, y2)) return;
  if (!AllFinite({x1, y1, x2, y2})) return;
  const bool vertical = x1 == x2;
  // The stroker first clips the line to one pixel beyond the image; the
  // dashes count from where the clipped line starts.
  const double limit = (vertical ? t.height : t.width) + 1.0;
  const double a1 = std::clamp(vertical ? y1 : x1, -1.0, limit);
  const double a2 = std::clamp(vertical ? y2 : x2, -1.0, limit);
  const int minor = Truncated(vertical ? x1 : y1);
  if (minor < 0 || minor >= (vertical ? t.width : t.height)) return;
  // Pixels from..to-1 along the line, before clipping: the dashes count
  // from the end the line starts at.
  const int from = RoundedEnd(std::min(a1, a2));
  const int to = RoundedEnd(std::max(a1, a2));
  const int first = std::max(from, 0);
  const int stop = std::min(to, vertical ? t.height : t.width);
  if (first >= stop) return;
  const bool forward = a1 <= a2;
  const bool opaque = (premul >> 24) == 255;

  int period = 0;
  if (dashes != nullptr)
    for (int d : *dashes) period += d;
  auto on = [&](int a) {
    if (period <= 0) return true;
    int k = (forward ? a - from : to - 1 - a) % period;
    for (std::size_t i = 0; i < dashes->size(); ++i) {
      k -= (*dashes)[i];
      if (k < 0) return i % 2 == 0;
    }
    return false;
  };

  if (vertical) {
    for (int y = first; y < stop; ++y)
      if (on(y)) Blend(t.Row(y) + minor, premul);
    return;
  }
  std::uint32_t* row = t.Row(minor);
  if (period <= 0 && opaque) {
    std::fill(row + first, row + stop, premul);
    return;
  }
  for (int x = first; x < stop; ++x)
    if (on(x)) Blend(row + x, premul);
}

namespace {

// How much of pixel n (the span n..n+1) lies within low..high.
double Overlap(int n, double low, double high) {
  return std::clamp(std::min(high, n + 1.0) - std::max(low, double(n)), 0.0, 1.0);
}

int RoundHalfUp(double v) { return int(std::floor(Hold(v) + 0.5)); }

}  // namespace

void FillRect(const Target& t, double left, double top, double right, double bottom,
              bool antialiased, const std::uint32_t* rowColours) {
  // An infinite edge is as good as a far one (a QRectF's right edge is
  // infinite when its width overflows); only NaN has no place.
  if (rowColours == nullptr) return;
  for (double v : {left, top, right, bottom})
    if (std::isnan(v)) return;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  left = Hold(left);
  right = Hold(right);
  top = Hold(top);
  bottom = Hold(bottom);
  int x0, x1, y0, y1;
  if (antialiased) {
    x0 = int(std::floor(left));
    x1 = int(std::ceil(right));
    y0 = int(std::floor(top));
    y1 = int(std::ceil(bottom));
  } else {
    x0 = RoundHalfUp(left);
    x1 = RoundHalfUp(right);
    y0 = RoundHalfUp(top);
    y1 = RoundHalfUp(bottom);
  }
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, t.width);
  y1 = std::min(y1, t.height);
  if (x0 >= x1 || y0 >= y1) return;
  // Anti-aliased, only the first and last column can be partly covered.
  const double leftShare = antialiased ? Overlap(x0, left, right) : 1.0;
  const double rightShare = antialiased ? Overlap(x1 - 1, left, right) : 1.0;
  for (int y = y0; y < y1; ++y) {
    const double rowShare = antialiased ? Overlap(y, top, bottom) : 1.0;
    const std::uint32_t colour = rowColours[y];
    std::uint32_t* row = t.Row(y);
    auto put = [&](int x, double share) {
      const int c = int(share * 255.0 + 0.5);
      if (c > 0) Blend(row + x, Covered(colour, std::uint32_t(c)));
    };
    int inner0 = x0, inner1 = x1;
    if (leftShare < 1.0 || rowShare < 1.0) {
      put(x0, leftShare * rowShare);
      inner0 = x0 + 1;
    }
    if (inner0 < x1 && (rightShare < 1.0 || rowShare < 1.0)) {
      put(x1 - 1, rightShare * rowShare);
      inner1 = x1 - 1;
    }
    if (inner0 >= inner1) continue;
    if (rowShare < 1.0) {
      const int c = int(rowShare * 255.0 + 0.5);
      if (c <= 0) continue;
      const std::uint32_t src = Covered(colour, std::uint32_t(c));
      for (int x = inner0; x < inner1; ++x) Blend(row + x, src);
    } else if ((colour >> 24) == 255) {
      std::fill(row + inner0, row + inner1, colour);
    } else {
      for (int x = inner0; x < inner1; ++x) row[x] = Over(row[x], colour);
    }
  }
}

namespace {

// The colour at every coverage, so that a pixel of a line costs one
// multiply. Lines come in long runs of one colour; each thread keeps its
// last table.
struct Coverages {
  bool valid = false;
  std::uint32_t premul = 0;
  std::uint32_t colour[256];
};

const std::uint32_t* CoverageTable(std::uint32_t premul) {
  thread_local Coverages table;
  if (!table.valid || table.premul != premul) {
    for (std::uint32_t c = 0; c < 256; ++c) table.colour[c] = Covered(premul, c);
    table.premul = premul;
    table.valid = true;
  }
  return table.colour;
}

inline void Put(std::uint32_t* px, std::uint32_t src) {
  *px = src + ByteMul(*px, 255u - (src >> 24));
}

// One segment, stepping along its major axis a from first to last (both
// included, direction step) with the minor coordinate b = b0 + (a - a0) *
// slope; steep segments step over rows, the others over columns.
void Segment(const Target& t, const std::uint32_t* table, bool steep, double a0, double b0,
             double slope, int first, int last, int step) {
  const int minorLimit = steep ? t.width : t.height;
  if (slope == 0 && !steep) {
    // A horizontal run: the same two rows and shares all along.
    const std::int64_t fixed = std::int64_t(std::floor(std::clamp(b0, -4.0, kFar) * 65536.0));
    const int ib = int(fixed >> 16);
    const std::uint32_t share = std::uint32_t(fixed >> 8) & 0xFFu;
    const int lo = std::min(first, last), hi = std::max(first, last);
    for (int k = 0; k < 2; ++k) {
      const int y = ib + k;
      const std::uint32_t src = table[k == 0 ? 255 - share : share];
      if (unsigned(y) >= unsigned(minorLimit) || src == 0) continue;
      std::uint32_t* row = t.Row(y);
      for (int a = lo; a <= hi; ++a) Put(row + a, src);
    }
    return;
  }
  for (int a = first;; a += step) {
    const double b = b0 + (a - a0) * slope;
    // 16.16 fixed point: the pixel and the share of the next one.
    const std::int64_t fixed = std::int64_t(std::floor(std::clamp(b, -4.0, kFar) * 65536.0));
    const int ib = int(fixed >> 16);
    const std::uint32_t share = std::uint32_t(fixed >> 8) & 0xFFu;
    if (steep) {
      std::uint32_t* row = t.Row(a);
      if (unsigned(ib) < unsigned(minorLimit)) Put(row + ib, table[255 - share]);
      if (share != 0 && unsigned(ib + 1) < unsigned(minorLimit)) Put(row + ib + 1, table[share]);
    } else {
      if (unsigned(ib) < unsigned(minorLimit)) Put(t.Row(ib) + a, table[255 - share]);
      if (share != 0 && unsigned(ib + 1) < unsigned(minorLimit))
        Put(t.Row(ib + 1) + a, table[share]);
    }
    if (a == last) break;
  }
}

}  // namespace

void AntialiasedPolyline(const Target& t, std::uint32_t premul, const QPointF* points,
                         std::size_t count) {
  if (points == nullptr || count == 0 || t.width < 1 || t.height < 1) return;
  const std::uint32_t* table = CoverageTable(premul);
  for (std::size_t i = 0; i + 1 < count; ++i) {
    const double x0 = points[i].x(), y0 = points[i].y();
    const double x1 = points[i + 1].x(), y1 = points[i + 1].y();
    if (!AllFinite({x0, y0, x1, y1})) continue;
    const double dx = x1 - x0, dy = y1 - y0;
    // Ends some 1e308 apart: the slope would come out NaN. Such a segment
    // is no drawing anyone asked for; leave it out.
    if (!std::isfinite(dx) || !std::isfinite(dy)) continue;
    if (dx == 0 && dy == 0) continue;
    const bool last = i + 2 == count;
    // The major axis's integers from the start (included) towards the end
    // (excluded, except at the polyline's end), held to the image.
    const bool steep = std::fabs(dy) > std::fabs(dx);
    const double a0 = steep ? y0 : x0, a1 = steep ? y1 : x1;
    const double b0 = steep ? x0 : y0;
    const double slope = steep ? dx / dy : dy / dx;
    const double limit = (steep ? t.height : t.width) - 1;
    double first, stop;
    int step;
    if (a1 > a0) {
      first = std::max(std::ceil(a0), 0.0);
      stop = std::min(last ? std::floor(a1) : std::ceil(a1) - 1, limit);
      step = 1;
      if (first > stop) continue;
    } else {
      first = std::min(std::floor(a0), limit);
      stop = std::max(last ? std::ceil(a1) : std::floor(a1) + 1, 0.0);
      step = -1;
      if (first < stop) continue;
    }
    Segment(t, table, steep, a0, b0, slope, int(first), int(stop), step);
  }
}

namespace {

// The integral of clamp(s, 0, 1) from 0 to v.
double Ramp(double v) {
  if (v <= 0) return 0;
  if (v >= 1) return v - 0.5;
  return v * v * 0.5;
}

}  // namespace

void PolygonFill::AddEdge(double x0, double y0, double x1, double y1) {
  // The parts beyond the left and right edges of the image become
  // vertical runs along them, so that every part that reaches the rows
  // lies within the columns: what lies left covers whole rows, what lies
  // right covers nothing.
  const double W = width_;
  double cuts[4] = {0, 1, 1, 1};
  int n = 1;
  if (x0 != x1) {
    // Crossings of x = 0 and x = W, in the order the edge meets them.
    const double t0 = (0.0 - x0) / (x1 - x0), tW = (W - x0) / (x1 - x0);
    for (double t : {std::min(t0, tW), std::max(t0, tW)})
      if (t > 0 && t < 1) cuts[n++] = t;
  }
  cuts[n++] = 1;
  for (int k = 0; k + 1 < n; ++k) {
    if (cuts[k + 1] <= cuts[k]) continue;
    auto at = [&](double t, double a, double b) { return t >= 1 ? b : a + (b - a) * t; };
    AddRowEdges(std::clamp(at(cuts[k], x0, x1), 0.0, W), at(cuts[k], y0, y1),
                std::clamp(at(cuts[k + 1], x0, x1), 0.0, W), at(cuts[k + 1], y0, y1));
  }
}

void PolygonFill::AddRowEdges(double x0, double y0, double x1, double y1) {
  if (y0 == y1) return;
  float dir = 1.0f;
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    dir = -1.0f;
  }
  if (y1 <= 0 || y0 >= height_) return;
  // x at y by the fraction of the height, not by a slope: a denormal
  // height would make the slope infinite and 0 * infinity NaN.
  const double dx = x1 - x0, dy = y1 - y0;
  auto xAt = [&](double y) { return x0 + dx * std::min((y - y0) / dy, 1.0); };
  const int firstRow = int(std::floor(std::max(y0, 0.0)));
  const int lastRow = int(std::ceil(std::min(y1, double(height_)))) - 1;
  top_ = std::min(top_, firstRow);
  bottom_ = std::max(bottom_, lastRow);
  const double W = width_;
  for (int r = firstRow; r <= lastRow; ++r) {
    const double ya = std::max(y0, double(r));
    const double yb = std::min(y1, double(r + 1));
    if (yb <= ya) continue;
    // Within the row the edge runs from xa to xb (held to the columns
    // against rounding).
    const double xa = std::clamp(xAt(ya), 0.0, W);
    const double xb = std::clamp(xAt(yb), 0.0, W);
    const float d = float(yb - ya) * dir;
    float* cell = &cells_[std::size_t(r) * std::size_t(rowLength_)];
    const double xl = std::min(xa, xb), xr = std::max(xa, xb);
    const int c0 = int(xl);
    const int c1 = std::max(c0, int(std::ceil(xr)) - 1);
    std::uint8_t* marks = &marks_[std::size_t(r) * std::size_t(blocksPerRow_)];
    for (int b = c0 / kBlock; b <= (c1 + 1) / kBlock; ++b) marks[b] = 1;
    if (c1 == c0) {
      // Within one column: the pixel is covered right of the edge's mean.
      const double a = (c0 + 1) - (xa + xb) * 0.5;
      cell[c0] += d * float(a);
      cell[c0 + 1] += d * float(1 - a);
      continue;
    }
    // Across columns: the share of column c right of the edge, averaged
    // over the edge's run through the row, is
    // (Ramp(c + 1 - xl) - Ramp(c + 1 - xr)) / (xr - xl). Each cell takes
    // the step from its left neighbour's share to its own.
    const double w = xr - xl;
    double previous = 0;
    for (int c = c0; c <= c1; ++c) {
      const double share = (Ramp(c + 1 - xl) - Ramp(c + 1 - xr)) / w;
      cell[c] += d * float(share - previous);
      previous = share;
    }
    cell[c1 + 1] += d * float(1 - previous);
  }
}

void PolygonFill::Fill(const Target& t, std::uint32_t premul, const QPointF* points,
                       std::size_t count) {
  if (points == nullptr || count < 3 || t.width < 1 || t.height < 1) return;
  width_ = t.width;
  height_ = t.height;
  rowLength_ = t.width + 2;
  blocksPerRow_ = rowLength_ / kBlock + 1;
  const std::size_t need = std::size_t(rowLength_) * std::size_t(t.height);
  if (cells_.size() < need) cells_.assign(need, 0.0f);
  const std::size_t needMarks = std::size_t(blocksPerRow_) * std::size_t(t.height);
  if (marks_.size() < needMarks) marks_.assign(needMarks, 0);
  top_ = t.height;
  bottom_ = -1;
  // A vertex that is not finite is left out and its neighbours joined, so
  // that the outline stays closed; an open one would leak its coverage to
  // the right edge of the image.
  const QPointF* first = nullptr;
  const QPointF* previous = nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    const QPointF& b = points[i];
    if (!AllFinite({b.x(), b.y()})) continue;
    if (previous != nullptr)
      AddEdge(Hold(previous->x()), Hold(previous->y()), Hold(b.x()), Hold(b.y()));
    else
      first = &b;
    previous = &b;
  }
  if (previous != nullptr && previous != first)
    AddEdge(Hold(previous->x()), Hold(previous->y()), Hold(first->x()), Hold(first->y()));

  const bool opaque = (premul >> 24) == 255;
  for (int r = top_; r <= bottom_; ++r) {
    float* cell = &cells_[std::size_t(r) * std::size_t(rowLength_)];
    const std::uint8_t* marks = &marks_[std::size_t(r) * std::size_t(blocksPerRow_)];
    std::uint32_t* row = t.Row(r);
    float acc = 0;
    int x = 0;
    while (x < t.width) {
      acc += cell[x];
      cell[x] = 0;
      // Between edges the coverage does not change: one run. Blocks no
      // edge touched are passed over whole.
      int next = x + 1;
      while (next < t.width) {
        if (next % kBlock == 0 && marks[next / kBlock] == 0) {
          next += kBlock;
          continue;
        }
        if (cell[next] != 0.0f) break;
        ++next;
      }
      next = std::min(next, t.width);
      const int c = int(std::min(std::fabs(acc), 1.0f) * 255.0f + 0.5f);
      if (c >= 255 && opaque) {
        std::fill(row + x, row + next, premul);
      } else if (c > 0) {
        const std::uint32_t src = Covered(premul, std::uint32_t(c));
        for (int k = x; k < next; ++k) row[k] = Over(row[k], src);
      }
      x = next;
    }
    cell[t.width] = 0;
    cell[t.width + 1] = 0;
    std::fill_n(&marks_[std::size_t(r) * std::size_t(blocksPerRow_)], blocksPerRow_, 0);
  }
  top_ = 0;
  bottom_ = -1;
}

}  // namespace drawing::raster
