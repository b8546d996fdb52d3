// The drawing surfaces of the analyzer and the level meter.
//
// A GraphicsObject owns an off-screen ARGB32 premultiplied image, knows its
// size and where the mouse hovers, and reads its colours from the theme.
// Subclasses draw the current state in Render and the main window hands
// the finished image to a widget through an ImageTarget (the widget paints
// it in its paintEvent). Main thread only.
#pragma once

#include <QImage>

namespace drawing {
class ImageTarget;
}

namespace render {

class Theme;

// Counts the graphics objects alive. QPainter needs no start-up, so the
// count is all there is; it stays so that a back end with a global start
// and stop has a place for it.
class GdiplusObject {
 public:
  GdiplusObject();
  virtual ~GdiplusObject();
  GdiplusObject(const GdiplusObject&) = delete;
  GdiplusObject& operator=(const GdiplusObject&) = delete;

  static int InstanceCount();
};

class GraphicsObject : public GdiplusObject {
 public:
  explicit GraphicsObject(const Theme& theme);
  ~GraphicsObject() override;

  // Fonts and other drawing resources of a subclass. Subclass constructors
  // call CreateResources, their destructors FreeResources.
  virtual bool CreateResources() { return true; }
  virtual void FreeResources() {}
  // Draws the current state; false when nothing (or not everything) could
  // be drawn.
  virtual bool Render() = 0;

  // Sizes below 1 become 1. With keep and an existing surface the surface
  // is resized in place (its content kept, top-left aligned); otherwise a
  // new one is made. Returns what that returned.
  bool Resize(int width, int height, bool keep);
  bool CreateSurface(int width, int height);
  // False without a surface or when the size does not change.
  bool ResizeSurface(int width, int height);
  bool IsReady() const { return !surface_.isNull(); }

  void SetHover(int x, int y);
  void ResetHover();

  // Hands the surface to the target (which schedules a repaint).
  void BlitTo(drawing::ImageTarget* target) const;
  void DrawOnCanvas(drawing::ImageTarget* target) const { BlitTo(target); }

  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  float GetWidthF() const { return widthF_; }
  float GetHeightF() const { return heightF_; }
  bool IsHovering() const { return hover_; }
  int GetMouseX() const { return mouseX_; }
  int GetMouseY() const { return mouseY_; }
  const QImage& GetSurface() const { return surface_; }

 protected:
  void ReadBackSize();

  QImage surface_;
  int width_ = 0;
  float widthF_ = 0;
  int height_ = 0;
  float heightF_ = 0;
  bool hover_ = false;
  int mouseX_ = -1;
  int mouseY_ = -1;
  const Theme& theme_;
};

// Created and resized with the visualisation area but never asked to draw:
// the waveform comes from WaveformRenderer. Its Render only clears.
class GoWaveform : public GraphicsObject {
 public:
  explicit GoWaveform(const Theme& theme);
  ~GoWaveform() override;
  bool Render() override;
};

}  // namespace render
