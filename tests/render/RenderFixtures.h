// Shared pieces of the picture tests: a theme of saturated colours loaded
// through Theme::Load, and colour checks that name what they found.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QColor>
#include <QImage>

#include "render/Theme.h"
#include "support/TestSupport.h"

using namespace render;

namespace renderfix {

// WaveUpper red, WaveLower green, WaveSolid blue, grey solid backgrounds;
// extra lines are appended to [Elements].
inline std::unique_ptr<Theme> LoadTheme(const std::string& extra = "") {
  testsupport::TempDir dir;
  const std::string path = dir.Write("theme.ini",
                                     "[Elements]\n"
                                     "WaveUpper = #f00\n"
                                     "WaveLower = #0f0\n"
                                     "WaveSolid = #00f\n"
                                     "WaveSolidBg = #808080\n"
                                     "WaveGradientBg = #808080\n"
                                     "WaveGradientBg2 = #808080\n" +
                                         extra);
  auto theme = std::make_unique<Theme>();
  EXPECT_TRUE(theme->Load(std::wstring(path.begin(), path.end())));
  return theme;
}

inline std::string Describe(QRgb c) {
  // Appended piece by piece: "(" + std::to_string(...) trips a false
  // -Wrestrict warning of GCC 12 at -O3.
  std::string s = "(";
  for (int v : {qRed(c), qGreen(c), qBlue(c), qAlpha(c)}) s += std::to_string(v) + ",";
  s.back() = ')';
  return s;
}

inline ::testing::AssertionResult PixelIs(const QImage& image, int x, int y, QRgb want,
                                          int tolerance = 0) {
  if (!image.valid(x, y)) return ::testing::AssertionFailure() << "outside " << x << "," << y;
  const QRgb got = image.pixel(x, y);
  auto near = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
  if (near(qRed(got), qRed(want)) && near(qGreen(got), qGreen(want)) &&
      near(qBlue(got), qBlue(want)) && near(qAlpha(got), qAlpha(want)))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "pixel " << x << "," << y << " is " << Describe(got) << ", want " << Describe(want);
}

inline int CountPixels(const QImage& image, QRgb colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == colour;
  return n;
}

constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kGreen = 0xFF00FF00;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kGrey = 0xFF808080;

}  // namespace renderfix
