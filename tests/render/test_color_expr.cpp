// Colour expressions as theme files write them, resolved through a Theme
// loaded from a small temporary file.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "render/ColorExpr.h"
#include "render/Theme.h"
#include "support/TestSupport.h"

using namespace render;

namespace {

struct Rgba {
  int r, g, b, a;
};

// Resolves `value` as the key "Probe" of [Elements], next to extra lines.
themeColor_t Resolve(const std::string& value, const std::string& extra = "",
                     themeColor_t fallback = themeColor_t::Make(1, 2, 3)) {
  testsupport::TempDir dir;
  const std::string path =
      dir.Write("theme.ini", "[Elements]\n" + extra + "Probe = " + value + "\n");
  Theme theme;
  EXPECT_TRUE(theme.Load(std::wstring(path.begin(), path.end())));
  return theme.ResolveColor(L"Elements", L"Probe", fallback, 0);
}

void ExpectColor(const themeColor_t& c, Rgba want, const std::string& what) {
  EXPECT_EQ(int(c.red), want.r) << what;
  EXPECT_EQ(int(c.green), want.g) << what;
  EXPECT_EQ(int(c.blue), want.b) << what;
  EXPECT_EQ(int(c.ridiv), want.a) << what;
}

TEST(ColorExpr, LiteralsAndModifiers) {
  struct Case {
    const char* value;
    Rgba want;
  } cases[] = {
      {"#f00: v*0.5", {128, 0, 0, 255}},
      {"#f00: s*0.5", {255, 128, 128, 255}},
      {"#c94039: v*1.2", {241, 77, 68, 255}},
      {"#fff: a=128, invert", {0, 0, 0, 128}},
      {"#808080: h=120", {128, 128, 128, 255}},
      {"#123: b+300", {0x11, 0x22, 255, 255}},
      {"#123: r/0", {0x11, 0x22, 0x33, 255}},
      {"#12345", {0x11, 0x22, 0x33, 0x44}},
      {"#ff00008", {255, 0, 0, 255}},
      {"#45", {0x45, 0x45, 0x45, 255}},
      {"#a", {0xAA, 0xAA, 0xAA, 255}},
      {"#", {0, 0, 0, 255}},
      {"#11223344", {0x11, 0x22, 0x33, 0x44}},
      {"0x80ff0000", {0, 0, 255, 128}},
      {"ff0000h", {0, 0, 255, 255}},
      {"$80332211", {0x11, 0x22, 0x33, 0x80}},
      {"10,20,30", {0, 0, 0, 255}},
      {"#808080: v * 1.2", {128, 128, 128, 255}},
      {"#808080: rgb*2", {255, 255, 255, 255}},
      {"#808080: g-200, r+1.9", {129, 0, 128, 255}},
      // HSV items act first, whatever their place in the list.
      {"#ffffff: a=128, v*0.8", {204, 204, 204, 128}},
  };
  for (const Case& c : cases) ExpectColor(Resolve(c.value), c.want, c.value);
}

TEST(ColorExpr, MalformedValuesGiveDefinedResults) {
  const themeColor_t fb = themeColor_t::Make(1, 2, 3);
  struct Case {
    std::string value;
    Rgba want;
  } cases[] = {
      {"", {1, 2, 3, 255}},                      // empty: the fallback
      {": v*0.5", {1, 2, 3, 255}},               // empty name: the fallback
      {"#zz", {0, 0, 0, 255}},                   // not hex digits: zeros
      {"purple", {0, 0, 0, 255}},                // unknown word: opaque black
      {"nosuchword", {0x00, 0xC0, 0x00, 0x00}},  // has an "h": read as hex
      {"#102030: bogus=4, q*9, ,,", {0x10, 0x20, 0x30, 255}},
      {"#102030: r*1e10", {255, 0x20, 0x30, 255}},
      {"#102030: r*-1e300", {0, 0x20, 0x30, 255}},
      {"#102030: v=nan", {0x10, 0x20, 0x30, 255}},
      {"#102030: a=inf", {0x10, 0x20, 0x30, 255}},
      {"#102030: s=-inf, r=5", {5, 0x20, 0x30, 255}},
      {"#102030: rgb/0", {0x10, 0x20, 0x30, 255}},
      {"#102030: h*1e308, v*1e308", {255, 85, 85, 255}},
      {"#102030 ; r=255", {0x10, 0x20, 0x30, 255}},
      {"#" + std::string(10000, 'f') + ": g=1", {255, 1, 255, 255}},
      {std::string(10000, 'x'), {0, 0, 0, 0}},
  };
  for (const Case& c : cases) ExpectColor(Resolve(c.value, "", fb), c.want, c.value.substr(0, 40));
}

TEST(ColorExpr, References) {
  // A cycle ends in the fallback at depth 9; the modifiers of every
  // enclosing level still apply on the way back (A four times, B three).
  ExpectColor(Resolve("A: r+10", "A = B: g+1\nB = A: b+2\n", themeColor_t::Make(0, 0, 0)),
              {10, 4, 6, 255}, "cycle");

  // Seven references resolve; the eighth nested one is cut.
  std::string chain7, chain8;
  for (int i = 1; i <= 6; ++i)
    chain7 += "K" + std::to_string(i) + " = K" + std::to_string(i + 1) + "\n";
  chain7 += "K7 = #0f0\n";
  ExpectColor(Resolve("K1", chain7), {0, 255, 0, 255}, "seven references");
  for (int i = 1; i <= 7; ++i)
    chain8 += "K" + std::to_string(i) + " = K" + std::to_string(i + 1) + "\n";
  chain8 += "K8 = #0f0\n";
  ExpectColor(Resolve("K1", chain8), {1, 2, 3, 255}, "eight references");

  // A reference to an empty value: the fallback with this value's modifiers.
  ExpectColor(Resolve("Empty: r+100", "Empty =\n"), {101, 2, 3, 255}, "empty reference");

  // Names of keys match without case; a key wins over a literal reading.
  ExpectColor(Resolve("FANCY", "fancy = #123456\n"), {0x12, 0x34, 0x56, 255}, "case");

  // Styles come only from the value's own list.
  const themeColor_t styled = Resolve("X: dashed", "X = #00f: dotted\n");
  EXPECT_EQ(styled.style, kStyleDashed);
  ExpectColor(styled, {0, 0, 255, 255}, "styled reference");
  EXPECT_EQ(Resolve("X", "X = #00f: dotted\n").style, 0u);
  EXPECT_EQ(Resolve("#000: Dotted, dashed").style, kStyleDotted | kStyleDashed);
}

TEST(ColorExpr, ParsePiecesDirectly) {
  gui::ColorParms parms;
  gui::NamedFlags flags{{L"dotted", 1}, {L"dashed", 2}};
  EXPECT_EQ(parms.Parse(L"v*0.5, dashed, a=3, invert, x", &flags), 3u);
  EXPECT_EQ(parms.Flags(), 2u);
  EXPECT_EQ(parms.Items()[0].channel, gui::kChannelV);
  EXPECT_EQ(parms.Items()[0].op, gui::kOpMultiply);
  EXPECT_DOUBLE_EQ(parms.Items()[0].operand, 0.5);
  EXPECT_EQ(parms.Items()[2].channel, gui::kChannelInvert);
  EXPECT_EQ(parms.Parse(L"dashed", nullptr), 0u);
  EXPECT_EQ(parms.Flags(), 0u);
  themeColor_t c = themeColor_t::Make(9, 9, 9);
  EXPECT_FALSE(parms.Apply(c));

  std::wstring name, rest;
  EXPECT_TRUE(gui::SplitColorValue(L" a : b, c ", name, rest));
  EXPECT_EQ(name, L"a");
  EXPECT_EQ(rest, L"b, c");
  EXPECT_TRUE(gui::SplitColorValue(L"a,b:c", name, rest));
  EXPECT_EQ(rest, L"b:c");
  EXPECT_FALSE(gui::SplitColorValue(L" \t:x", name, rest));

  std::uint8_t r, g, b, a;
  EXPECT_FALSE(gui::ParseColor(L"", r, g, b, a));
  EXPECT_TRUE(gui::ParseColor(L"#abc more", r, g, b, a));
  EXPECT_EQ(b, 0xCC);
}

// Each word lies in a buffer of exactly its own length, with no terminator
// behind it, so that AddressSanitizer sees any read past its end.
TEST(ColorExpr, ParseColorReadsOnlyTheWordItIsGiven) {
  struct Case {
    std::wstring word;
    Rgba want;
  } cases[] = {
      // Seven characters with both an "x" and an "h": the "h" form, read
      // from the first character (an "x" counts as the digit 0).
      {L"12x456h", {0x56, 0x04, 0x12, 255}},
      {L"x12345h", {0x45, 0x23, 0x01, 255}},
      {L"0x1234h", {0x34, 0x12, 0x00, 255}},
      // Eight or more with an "x": after the two-character prefix.
      {L"0x123456h", {0x56, 0x34, 0x12, 255}},
      {L"0x80ff0000", {0, 0, 255, 128}},
      {L"ff0000h", {0, 0, 255, 255}},
      {L"80ff0000h", {0, 0, 255, 128}},
      {L"#1234567", {0x12, 0x34, 0x56, 255}},
      {L"#123456", {0x12, 0x34, 0x56, 255}},
      {L"#12345", {0x11, 0x22, 0x33, 0x44}},
      {L"$8033221", {0, 0, 0, 255}},
      {L"$80332211", {0x11, 0x22, 0x33, 0x80}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<wchar_t[]> exact(new wchar_t[c.word.size()]);
    std::copy(c.word.begin(), c.word.end(), exact.get());
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    EXPECT_TRUE(gui::ParseColor(std::wstring_view(exact.get(), c.word.size()), r, g, b, a));
    ExpectColor(themeColor_t::Make(r, g, b, a), c.want, std::string(c.word.begin(), c.word.end()));
  }
}

TEST(ColorExpr, HsvRoundTripsPrimaries) {
  struct Case {
    int r, g, b;
    double h;
  } cases[] = {{255, 0, 0, 0},   {255, 255, 0, 60},  {0, 255, 0, 120},   {0, 255, 255, 180},
               {0, 0, 255, 240}, {255, 0, 255, 300}, {255, 0, 128, 330}, {77, 77, 77, 0}};
  for (const Case& c : cases) {
    double h, s, v;
    gui::RgbToHsv(c.r, c.g, c.b, h, s, v);
    EXPECT_NEAR(h, c.h, 0.3) << c.r << "," << c.g << "," << c.b;
    int r, g, b;
    gui::HsvToRgb(h, s, v, r, g, b);
    EXPECT_EQ(r, c.r);
    EXPECT_EQ(g, c.g);
    EXPECT_EQ(b, c.b);
  }
}

}  // namespace
