/*
 * Keeps the off-screen image each visual draws into, its size in ints and floats, the hover
 * position and a count of live objects. Resize makes a new surface or copies the old one into a
 * resized image, then ReadBackSize refreshes the sizes that the Render methods read; BlitTo hands
 * the finished image on.
 */
#include "render/GraphicsObject.h"

#include <algorithm>
#include <atomic>

#include <QPainter>

#include "platform/drawing/Drawing.h"
#include "platform/drawing/ImageTarget.h"
#include "render/Theme.h"

namespace render {

using namespace drawing;

namespace {
// Relaxed order suffices: only the count itself is read through it.
std::atomic<int> g_instances{0};
}

GdiplusObject::GdiplusObject() { g_instances.fetch_add(1, std::memory_order_relaxed); }
GdiplusObject::~GdiplusObject() { g_instances.fetch_sub(1, std::memory_order_relaxed); }
int GdiplusObject::InstanceCount() { return g_instances.load(std::memory_order_relaxed); }

GraphicsObject::GraphicsObject(const Theme& theme) : theme_(theme) {}
GraphicsObject::~GraphicsObject() = default;

// ReadBackSize runs even after a failure, so a null surface reads as 0 by 0. Resizing to the
// current size returns false though the surface stays usable.
bool GraphicsObject::Resize(int width, int height, bool keep) {
  width = std::max(1, width);
  height = std::max(1, height);
  const bool ok = (IsReady() && keep) ? ResizeSurface(width, height) : CreateSurface(width, height);
  ReadBackSize();
  return ok;
}

bool GraphicsObject::CreateSurface(int width, int height) {
  surface_ = drawing::CreateSurface(width, height);
  return !surface_.isNull();
}

bool GraphicsObject::ResizeSurface(int width, int height) {
  if (surface_.isNull()) return false;
  if (surface_.width() == width && surface_.height() == height) return false;
  QImage resized = drawing::CreateSurface(width, height);
  if (resized.isNull()) return false;
  {
    QPainter p(&resized);
    // Source mode copies the old pixels, alpha included, instead of blending them; the rest keeps
    // what drawing::CreateSurface made.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, surface_);
  }
  surface_ = std::move(resized);
  return true;
}

void GraphicsObject::ReadBackSize() {
  width_ = surface_.isNull() ? 0 : surface_.width();
  height_ = surface_.isNull() ? 0 : surface_.height();
  widthF_ = float(width_);
  heightF_ = float(height_);
}

void GraphicsObject::SetHover(int x, int y) {
  hover_ = true;
  mouseX_ = x;
  mouseY_ = y;
}

void GraphicsObject::ResetHover() {
  hover_ = false;
  // -1 is what GoAnalyzer checks as no pointer.
  mouseX_ = -1;
  mouseY_ = -1;
}

void GraphicsObject::BlitTo(drawing::ImageTarget* target) const {
  // Without a target or a surface nothing happens.
  if (target != nullptr && !surface_.isNull()) target->SetImage(surface_);
}

GoWaveform::GoWaveform(const Theme& theme) : GraphicsObject(theme) { CreateResources(); }
GoWaveform::~GoWaveform() { FreeResources(); }

bool GoWaveform::Render() {
  if (!IsReady()) return false;
  QPainter p(&surface_);
  drawing::Clear(p, theme_.GetArgb(ThemeElement::WaveLower));
  return true;
}

}  // namespace render
