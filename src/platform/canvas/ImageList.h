// What a view needs from a list of equally sized images: how many, their
// size, and drawing one of them, optionally blended (ghosted) over what is
// below. The form layer's image list implements it; tests use small fakes.
#pragma once

#include "platform/canvas/Canvas.h"

namespace canvas {

class IImageList {
 public:
  virtual ~IImageList() = default;
  virtual int Count() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // An index outside 0..Count()-1 draws nothing. blend: drawn at about half
  // opacity (cut, hidden or unfocused ghosted rows).
  virtual void Draw(TCanvas& canvas, int x, int y, int index, bool blend) const = 0;
};

}  // namespace canvas
