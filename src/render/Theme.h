// The colours and pictures the program paints with.
//
// A theme file is ini text whose [Elements] section assigns colour
// expressions (render/ColorExpr.h) to the 168 element keys of
// render/ThemeElements.h and to any helper keys they refer to:
//
//   [Theme]
//   SystemTheme = yes
//   [Elements]
//   fancyblue = #587092
//   WaveSolid = fancyblue
//   WaveLower = #677D91: v*1.4, s*0.3
//
// Elements the file leaves out take their fallback element's colour when
// the file defines that one, else their default (black, white or grey).
// Three watermark pictures are read from "assets/" beside the file. When
// the file cannot be read the built-in theme (the Qt resource
// ":/theme_ini") is used. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <QImage>

#include "config/BasicIniConfig.h"
#include "controls/ColorSource.h"
#include "platform/canvas/Color.h"
#include "render/ColorExpr.h"
#include "render/ThemeColor.h"
#include "render/ThemeElements.h"

namespace drawing {
class SystemColorProvider;
}

namespace render {

// Also the colour source of the painted controls, which ask by number.
class Theme : public controls::TColorSource {
 public:
  static constexpr int kImageSlotCount = 6;
  enum ImageSlot : int {
    kImageWatermarkIdle = 3,
    kImageWatermarkRandom = 4,
    kImageWatermarkRandomClick = 5,
  };

  // System colours come from systemColors, or from the application palette
  // when it is null. The provider must outlive the theme.
  explicit Theme(const drawing::SystemColorProvider* systemColors = nullptr);

  // "themes/ridiv/theme.ini" beside the executable.
  static std::wstring DefaultPath();

  // Reads the theme file at path, or the built-in theme when there is no
  // file. True when either was read. When neither can be, the colours stay
  // as they were, nothing counts as defined and no picture is held.
  // Something at path that cannot be read as a file (a folder, no
  // permission) is a failure: false with LastError() saying why; a theme
  // already loaded stays in use untouched, else the built-in one is taken.
  bool Load(const std::wstring& path);
  bool IsLoaded() const { return loaded_; }
  // Why the last Load failed on an unreadable path; empty otherwise.
  const std::wstring& LastError() const { return lastError_; }

  // True when the modification time of the file last passed to Load can be
  // read and differs from the one recorded when that file was last read.
  // A deleted file gives false (no reload loop on the built-in theme), and
  // so does a file that could not be read until it changes again; a file
  // that appears again is picked up.
  bool FileChanged();

  // Out-of-range elements answer as a cleared record (black, opaque, not
  // defined, no style).
  canvas::TColor GetColor(ThemeElement element) const;  // 0x00BBGGRR
  std::uint32_t GetArgb(ThemeElement element) const;  // 0xAARRGGBB
  const themeColor_t& GetRecord(ThemeElement element) const;
  // The theme text has a key for the element itself (an empty value too);
  // a colour copied from the fallback does not count.
  bool IsDefined(ThemeElement element) const;
  bool HasStyle(ThemeElement element, std::uint32_t bits) const;

  // TColorSource: the same by plain element number.
  canvas::TColor GetColor(int element) const override { return GetColor(ThemeElement(element)); }
  bool IsDefined(int element) const override { return IsDefined(ThemeElement(element)); }

  // The slot's picture was read from a file (it may still be undecodable).
  bool HasImage(int slot) const;
  // The slot's picture; a 1x1 transparent image when there was no file, a
  // null image for slots 0..2, after a failed load or for a file that
  // could not be decoded.
  QImage GetImage(int slot) const;

  bool IsSystemTheme() const { return systemTheme_; }
  // Ends with "/"; "assets/" (relative) for the built-in theme.
  const std::wstring& GetAssetsFolder() const { return assetsFolder_; }
  const config::BasicIniConfig& GetIni() const { return ini_; }

  // The Qt resource (without ":/") that stands in for a missing file;
  // "theme_ini" unless a test or another build says otherwise.
  void SetBuiltinResource(const std::wstring& name) { builtinResource_ = name; }

  // Resolves one key of section, following references up to a depth of 8;
  // fallback answers for a missing key, an empty value or a reference that
  // runs too deep or in a circle.
  themeColor_t ResolveColor(const std::wstring& section, const std::wstring& key,
                            const themeColor_t& fallback, int depth) const;

 private:
  using FileTime = std::filesystem::file_time_type;

  enum class Source { FileOrBuiltin, BuiltinOnly };
  bool LoadText(const std::wstring& path, Source source);
  bool RefuseUnreadable(const std::wstring& path, const std::wstring& reason);
  void DefineSystemColors();
  void ReadElement(int index);
  void LoadImages();
  static std::optional<FileTime> ReadFileTime(const std::wstring& path);
  static themeColor_t DefaultColor(ThemeDefaultKind kind);

  bool loaded_ = false;
  std::wstring builtinResource_ = L"theme_ini";
  config::BasicIniConfig ini_;
  std::wstring lastPath_;               // the path last passed to Load
  std::optional<FileTime> timeAtLoad_;  // of the file last read from lastPath_
  std::optional<FileTime> latestTime_;
  // The time of a file that was there but could not be read (a folder, no
  // permission): asking again before it changes would reload every time.
  std::optional<FileTime> unreadableTime_;
  std::wstring lastError_;
  std::wstring assetsFolder_;
  bool systemTheme_ = true;
  gui::NamedFlags lineStyles_;
  const drawing::SystemColorProvider* systemColors_;

  std::array<themeColor_t, kThemeElementCount + 1> colors_{};
  std::array<std::uint32_t, kThemeElementCount + 1> argb_{};
  std::array<bool, kThemeElementCount + 1> read_{};
  std::array<bool, kThemeElementCount + 1> defined_{};
  std::array<QImage, kImageSlotCount> images_;
  std::array<bool, kImageSlotCount> imageFromFile_{};
};

}  // namespace render
