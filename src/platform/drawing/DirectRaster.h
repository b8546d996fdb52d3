// Direct rasterising of the renderers' commonest primitives into an ARGB32
// premultiplied image: aliased horizontal and vertical one-pixel lines,
// anti-aliased one-pixel polylines and anti-aliased polygon fills, each in
// one solid colour blended source-over.
//
// Why not QPainter: a waveform frame is a few thousand one-pixel lines and
// four polylines of a thousand points. Qt's raster engine turns each of
// them into spans of one pixel, spends thousands of instructions per line
// on set-up, and hands every batch of more than about a hundred spans to
// its thread pool, where waking the threads costs more than the pixels.
// An analyzer curve on the linear axis is five hundred steep edges that
// overflow the scan converter's cell pool, so it renders the outline band
// by band. Here each primitive is a loop over its own pixels.
//
// The aliased lines cover exactly the pixels Qt's cosmetic stroker covers
// (coordinates truncated to 26.6 fixed point, the major axis rounded half
// up at both ends, the end excluded, the minor axis truncated), and blend
// with Qt's integer source-over, so a picture is the same whichever path
// drew it. The anti-aliased primitives follow the same models as Qt's
// (coverage split between the two pixels nearest a line, exact area
// coverage for fills) without promising the same bits.
//
// Drawing.cpp decides when a primitive can come here: the painter draws
// plainly (no transform, clip or opacity, source-over) onto such an image
// with a solid pen or brush. Main thread only, like QPainter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <QPointF>
#include <QRgb>

namespace drawing::raster {

// The pixels of an ARGB32 premultiplied image and one premultiplied colour.
struct Target {
  std::uint32_t* bits = nullptr;
  std::ptrdiff_t stride = 0;  // in pixels
  int width = 0;
  int height = 0;

  std::uint32_t* Row(int y) const { return bits + stride * y; }
};

// a * alpha / 255 per channel, rounded, as Qt's raster engine computes it.
constexpr std::uint32_t ByteMul(std::uint32_t x, std::uint32_t alpha) {
  std::uint32_t rb = (x & 0xFF00FFu) * alpha;
  rb = (rb + ((rb >> 8) & 0xFF00FFu) + 0x800080u) >> 8;
  rb &= 0xFF00FFu;
  std::uint32_t ag = ((x >> 8) & 0xFF00FFu) * alpha;
  ag = ag + ((ag >> 8) & 0xFF00FFu) + 0x800080u;
  ag &= 0xFF00FF00u;
  return ag | rb;
}

// Source-over of a premultiplied colour.
constexpr std::uint32_t Over(std::uint32_t dst, std::uint32_t src) {
  return src + ByteMul(dst, 255u - (src >> 24));
}

// A premultiplied colour at a coverage of 0..255.
constexpr std::uint32_t Covered(std::uint32_t src, std::uint32_t coverage) {
  return coverage >= 255 ? src : ByteMul(src, coverage);
}

// Aliased one-pixel lines parallel to an axis, as Qt's cosmetic stroker
// with flat caps draws them. A line that is neither horizontal nor
// vertical is not drawn: the caller keeps it for QPainter.
// With a dash pattern (pixels on, off, on, ...; counted from the line's
// first pixel in the direction it runs) only the dashes are drawn, as the
// stroker draws a line of a whole-pixel pattern.
bool IsAxisAligned(double x1, double y1, double x2, double y2);
void AxisLine(const Target& t, std::uint32_t premul, double x1, double y1, double x2, double y2,
              const std::vector<int>* dashes = nullptr);

// Fills the rectangle from left, top to right, bottom, row y in
// rowColours[y] (premultiplied; one per image row). Aliased, the edges are
// rounded half up to whole pixels as QPainter rounds a rectangle it fills;
// anti-aliased, a pixel on a fractional edge is covered by its share of
// the rectangle.
void FillRect(const Target& t, double left, double top, double right, double bottom,
              bool antialiased, const std::uint32_t* rowColours);

// An anti-aliased one-pixel polyline through points whose integer
// coordinates are pixel centres. Each step along a segment's major axis
// splits one pixel's worth of coverage between the two pixels nearest the
// line; a segment includes its start and excludes its end, so joints are
// drawn once, and the polyline's last point is drawn.
void AntialiasedPolyline(const Target& t, std::uint32_t premul, const QPointF* points,
                         std::size_t count);

// Fills polygons anti-aliased with the exact area each pixel has inside
// (pixel x, y is the square x..x+1, y..y+1), non-zero winding. The cell
// buffer grows to the largest image filled and is kept for the next fill.
class PolygonFill {
 public:
  void Fill(const Target& t, std::uint32_t premul, const QPointF* points, std::size_t count);

 private:
  void AddEdge(double x0, double y0, double x1, double y1);
  void AddRowEdges(double x0, double y0, double x1, double y1);

  // One accumulator per pixel plus one past the right edge, row by row;
  // all zero between fills.
  std::vector<float> cells_;
  // Per row, one flag for each block of cells an edge touched, so that
  // the scan passes untouched stretches at once.
  static constexpr int kBlock = 16;
  std::vector<std::uint8_t> marks_;
  int blocksPerRow_ = 0;
  int rowLength_ = 0;
  int width_ = 0;
  int height_ = 0;
  int top_ = 0;
  int bottom_ = 0;
};

}  // namespace drawing::raster
