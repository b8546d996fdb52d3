// Loading themes: fallbacks, the built-in text, system colours, pictures and
// the change check that drives automatic reloads.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <QBuffer>
#include <QImage>

#include "platform/drawing/SystemColors.h"
#include "render/Theme.h"
#include "support/TestSupport.h"

using namespace canvas;
using namespace render;
using namespace controls;

namespace {

namespace fs = std::filesystem;

std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Every system colour n is RGB(n, 2n, 3n).
class FakeSystemColors : public drawing::SystemColorProvider {
 public:
  TColor GetSysColor(int index) const override { return RGBToColor(index, 2 * index, 3 * index); }
};

void ExpectRgb(const Theme& t, ThemeElement e, int r, int g, int b) {
  const TColor c = t.GetColor(e);
  EXPECT_EQ(GetRValue(c), r) << int(e);
  EXPECT_EQ(GetGValue(c), g) << int(e);
  EXPECT_EQ(GetBValue(c), b) << int(e);
}

TEST(Theme, FallbacksGoOneLevelAndOnlyFromDefinedElements) {
  testsupport::TempDir dir;
  const std::string path =
      dir.Write("theme.ini", "[Elements]\nListBg = #123456\nmainheadingtext = #0000ff\n");
  Theme t;
  ASSERT_TRUE(t.Load(W(path)));
  EXPECT_TRUE(t.IsLoaded());
  EXPECT_TRUE(t.IsDefined(ThemeElement::ListBg));
  ExpectRgb(t, ThemeElement::ListBg, 0x12, 0x34, 0x56);
  // Fallback 37 is defined: the colour is copied, the element stays undefined.
  ExpectRgb(t, ThemeElement::ListSelectedBg, 0x12, 0x34, 0x56);
  EXPECT_FALSE(t.IsDefined(ThemeElement::ListSelectedBg));
  // Fallback 47 is only filled by the same pass: the default grey stays.
  ExpectRgb(t, ThemeElement::ListSelectedPassiveBg, 128, 128, 128);
  ExpectRgb(t, ThemeElement::MainBg, 0, 0, 0);
  ExpectRgb(t, ThemeElement::VolumeBarBg, 0, 0, 0);  // its own fallback
  ExpectRgb(t, ThemeElement::MainText, 255, 255, 255);
  // Keys match without case.
  EXPECT_TRUE(t.IsDefined(ThemeElement::MainHeadingText));
  EXPECT_EQ(t.GetArgb(ThemeElement::MainHeadingText), 0xFF0000FFu);
  EXPECT_TRUE(t.IsSystemTheme());
  EXPECT_EQ(t.GetAssetsFolder(), W(dir.path()) + L"/assets/");
}

TEST(Theme, BuiltInThemeWhenTheFileIsMissing) {
  testsupport::TempDir dir;
  Theme t;
  ASSERT_TRUE(t.Load(W(dir.File("missing.ini"))));
  EXPECT_TRUE(t.GetIni().GetFileName().empty());
  ExpectRgb(t, ThemeElement::MainBg, 0xF0, 0xF0, 0xF0);
  ExpectRgb(t, ThemeElement::WaveSolid, 0x58, 0x70, 0x92);
  ExpectRgb(t, ThemeElement::MainErrorText, 241, 77, 68);
  EXPECT_FALSE(t.IsDefined(ThemeElement::WaveSelectArea));
  EXPECT_FALSE(t.IsDefined(ThemeElement::WaveSelectMarker));
  ExpectRgb(t, ThemeElement::WaveSelectArea, 0, 0, 0);
  ExpectRgb(t, ThemeElement::WaveSelectMarker, 255, 255, 255);
  // An empty value defines the element with its default colour.
  EXPECT_TRUE(t.IsDefined(ThemeElement::ButtonMenuBorder));
  ExpectRgb(t, ThemeElement::ButtonMenuBorder, 128, 128, 128);
  EXPECT_TRUE(t.HasStyle(ThemeElement::WaveChannelLine, kStyleDashed));
  EXPECT_FALSE(t.HasStyle(ThemeElement::WaveChannelLine, kStyleDotted));
  EXPECT_EQ(t.GetArgb(ThemeElement::Wave6dBLine) >> 24, 128u);
  EXPECT_TRUE(t.IsSystemTheme());
  // No pictures for the built-in theme, and no folder of its own.
  EXPECT_EQ(t.GetAssetsFolder(), L"assets/");
  for (int slot = 3; slot <= 5; ++slot) {
    EXPECT_FALSE(t.HasImage(slot));
    EXPECT_EQ(t.GetImage(slot).size(), QSize(1, 1));
    EXPECT_EQ(t.GetImage(slot).pixel(0, 0), 0u);
  }
  EXPECT_TRUE(t.GetImage(0).isNull());
  // Every element answers, and out-of-range numbers answer as a cleared
  // record instead of reading past the tables (a debug build asserts).
  int defined = 0;
  for (int i = 1; i <= kThemeElementCount; ++i) defined += t.IsDefined(ThemeElement(i));
  EXPECT_EQ(defined, 127);
#ifdef NDEBUG
  EXPECT_FALSE(t.IsDefined(ThemeElement(169)));
  EXPECT_EQ(t.GetArgb(ThemeElement(-3)), 0xFF000000u);
  EXPECT_EQ(t.GetColor(ThemeElement::None), 0u);
#endif

  // The painted controls see the same colours through their interface.
  const TColorSource& source = t;
  EXPECT_EQ(source.GetColor(1), RGBToColor(0xF0, 0xF0, 0xF0));
  EXPECT_TRUE(source.IsDefined(160));
  EXPECT_FALSE(source.IsDefined(86));
#ifdef NDEBUG
  EXPECT_FALSE(source.IsDefined(500));
#endif
}

TEST(Theme, SystemColourVariablesAreTransparentUnlessAlphaIsSet) {
  testsupport::TempDir dir;
  const std::string path =
      dir.Write("theme.ini",
                "[Theme]\nSystemTheme = no\n[Elements]\nMainBg = <windowColor>\n"
                "MainText = <highlightColor>: a=255\nListBg = <3DdarkShadowColor>\nListText = "
                "<WindowColor>\n");
  FakeSystemColors fake;
  Theme t(&fake);
  ASSERT_TRUE(t.Load(W(path)));
  EXPECT_EQ(t.GetArgb(ThemeElement::MainBg), 0x00050A0Fu);  // index 5, alpha 0
  EXPECT_EQ(t.GetColor(ThemeElement::MainBg), RGBToColor(5, 10, 15));
  EXPECT_EQ(t.GetArgb(ThemeElement::MainHeadingText), 0xFF0D1A27u);  // its fallback
  EXPECT_EQ(t.GetArgb(ThemeElement::MainText), 0xFF0D1A27u);         // index 13
  EXPECT_EQ(t.GetArgb(ThemeElement::ListBg), 0x00152A3Fu);           // index 21
  // Variable names are case-sensitive: an unknown word, opaque black.
  EXPECT_EQ(t.GetArgb(ThemeElement::ListText), 0xFF000000u);
  EXPECT_FALSE(t.IsSystemTheme());
}

TEST(Theme, PicturesFromTheAssetsFolder) {
  testsupport::TempDir dir;
  const std::string path = dir.Write("theme.ini", "[Elements]\n");
  fs::create_directory(dir.File("assets"));
  QImage png(3, 2, QImage::Format_ARGB32);
  png.fill(qRgba(10, 20, 30, 255));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(png.save(&buffer, "PNG"));
  dir.Write("assets/watermark_idle.png", bytes.toStdString());
  dir.Write("assets/watermark_random.png", "not a picture");
  Theme t;
  ASSERT_TRUE(t.Load(W(path)));
  EXPECT_TRUE(t.HasImage(Theme::kImageWatermarkIdle));
  EXPECT_EQ(t.GetImage(Theme::kImageWatermarkIdle).size(), QSize(3, 2));
  // Undecodable: loaded from a file, draws nothing.
  EXPECT_TRUE(t.HasImage(Theme::kImageWatermarkRandom));
  EXPECT_TRUE(t.GetImage(Theme::kImageWatermarkRandom).isNull());
  EXPECT_FALSE(t.HasImage(Theme::kImageWatermarkRandomClick));
  EXPECT_EQ(t.GetImage(Theme::kImageWatermarkRandomClick).size(), QSize(1, 1));
  EXPECT_FALSE(t.HasImage(6));
  EXPECT_TRUE(t.GetImage(-1).isNull());
}

TEST(Theme, NothingReadableKeepsColoursAndDropsDefinitions) {
  testsupport::TempDir dir;
  const std::string path = dir.Write("theme.ini", "[Elements]\nMainBg = #102030\n");
  Theme t;
  t.SetBuiltinResource(L"no_such_resource");
  ASSERT_TRUE(t.Load(W(path)));
  fs::remove(path);
  EXPECT_FALSE(t.Load(W(path)));
  EXPECT_FALSE(t.IsLoaded());
  ExpectRgb(t, ThemeElement::MainBg, 0x10, 0x20, 0x30);
  EXPECT_FALSE(t.IsDefined(ThemeElement::MainBg));
  EXPECT_TRUE(t.GetImage(Theme::kImageWatermarkIdle).isNull());
  // A fresh theme that never loaded keeps transparent black.
  Theme fresh;
  fresh.SetBuiltinResource(L"no_such_resource");
  EXPECT_FALSE(fresh.Load(W(path)));
  EXPECT_EQ(fresh.GetArgb(ThemeElement::MainBg), 0u);
}

TEST(Theme, FileChangedDrivesAtMostOneReloadPerChange) {
  testsupport::TempDir dir;
  const std::string path = dir.Write("theme.ini", "[Elements]\nMainBg = #111\n");
  Theme t;
  ASSERT_TRUE(t.Load(W(path)));
  EXPECT_FALSE(t.FileChanged());

  const auto t0 = fs::last_write_time(path);
  dir.Write("theme.ini", "[Elements]\nMainBg = #222\n");
  fs::last_write_time(path, t0 + std::chrono::seconds(5));
  EXPECT_TRUE(t.FileChanged());
  ASSERT_TRUE(t.Load(W(path)));
  ExpectRgb(t, ThemeElement::MainBg, 0x22, 0x22, 0x22);
  EXPECT_FALSE(t.FileChanged());

  // Changed, then deleted before the reload: the reload takes the built-in
  // theme, and the missing file asks for no further reloads.
  fs::last_write_time(path, t0 + std::chrono::seconds(10));
  EXPECT_TRUE(t.FileChanged());
  fs::remove(path);
  ASSERT_TRUE(t.Load(W(path)));
  ExpectRgb(t, ThemeElement::MainBg, 0xF0, 0xF0, 0xF0);
  EXPECT_FALSE(t.FileChanged());
  EXPECT_FALSE(t.FileChanged());

  // The file comes back: picked up once.
  dir.Write("theme.ini", "[Elements]\nMainBg = #333\n");
  fs::last_write_time(path, t0 + std::chrono::seconds(20));
  EXPECT_TRUE(t.FileChanged());
  ASSERT_TRUE(t.Load(W(path)));
  ExpectRgb(t, ThemeElement::MainBg, 0x33, 0x33, 0x33);
  EXPECT_FALSE(t.FileChanged());

  // There but unreadable (here a folder in its place): the reload fails
  // and says why, the theme in use stays, and no further reload is asked
  // for until it changes again.
  fs::remove(path);
  fs::create_directory(path);
  fs::last_write_time(path, t0 + std::chrono::seconds(30));
  EXPECT_TRUE(t.FileChanged());
  EXPECT_FALSE(t.Load(W(path)));
  EXPECT_NE(t.LastError().find(L"is a folder"), std::wstring::npos);
  EXPECT_TRUE(t.IsLoaded());
  ExpectRgb(t, ThemeElement::MainBg, 0x33, 0x33, 0x33);
  EXPECT_TRUE(t.IsDefined(ThemeElement::MainBg));
  EXPECT_FALSE(t.FileChanged());
  fs::last_write_time(path, t0 + std::chrono::seconds(40));
  EXPECT_TRUE(t.FileChanged());
}

TEST(Theme, AFolderAtTheFirstLoadGivesTheBuiltInThemeAndAFailure) {
  testsupport::TempDir dir;
  const std::string path = dir.File("theme.ini");
  fs::create_directory(path);
  Theme t;
  EXPECT_FALSE(t.Load(W(path)));
  EXPECT_FALSE(t.LastError().empty());
  EXPECT_TRUE(t.IsLoaded());  // the window still has colours to paint with
  ExpectRgb(t, ThemeElement::MainBg, 0xF0, 0xF0, 0xF0);
  EXPECT_FALSE(t.FileChanged());
  // A readable file afterwards loads and clears the error.
  fs::remove(path);
  dir.Write("theme.ini", "[Elements]\nMainBg = #445566\n");
  EXPECT_TRUE(t.Load(W(path)));
  EXPECT_TRUE(t.LastError().empty());
  ExpectRgb(t, ThemeElement::MainBg, 0x44, 0x55, 0x66);
}

}  // namespace
