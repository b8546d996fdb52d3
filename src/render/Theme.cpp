/*
 * Builds a theme from ini text. Each load sets the system-colour variables and reads the theme
 * file, or the built-in resource when the file is missing or fails. It then resolves each
 * element's colour expression, copies fallback colours into elements the text leaves out, and
 * loads the watermark pictures. Colours live in arrays indexed by element number; slot 0 is never
 * filled, so an invalid element answers from a cleared record. Load either reads normally or
 * refuses an unreadable path. FileChanged compares the modification times both routes record, so
 * callers can poll without reloading a broken file again and again.
 */
#include "render/Theme.h"

#include <cassert>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <unistd.h>

#include "core/FileIO.h"
#include "core/Paths.h"
#include "core/StrUtils.h"
#include "core/TextCodec.h"
#include "platform/drawing/SystemColors.h"

namespace render {

using namespace core;
using namespace canvas;
using namespace config;

namespace {

// Holds the element keys and any helper keys; ResolveColor follows references only within the
// section it was asked about.
const wchar_t kElementsSection[] = L"Elements";
const wchar_t kThemeSection[] = L"Theme";

// Variable names as theme files write them, and the colour behind each.
struct SystemColorVariable {
  const wchar_t* name;
  int index;
};
// Some names share one system colour (desktop and background, 3Dface and buttonFace, 3Dshadow and
// buttonShadow, 3Dhighlight and buttonHighlight), so either spelling resolves to the same value.
constexpr SystemColorVariable kSystemColorVariables[] = {
    {L"3DdarkShadow", drawing::kSys3DDarkShadow},
    {L"3Dface", drawing::kSysBtnFace},
    {L"3Dhighlight", drawing::kSysBtnHighlight},
    {L"3Dlight", drawing::kSys3DLight},
    {L"3Dshadow", drawing::kSysBtnShadow},
    {L"desktop", drawing::kSysBackground},
    {L"background", drawing::kSysBackground},
    {L"appWorkspace", drawing::kSysAppWorkspace},
    {L"window", drawing::kSysWindow},
    {L"windowText", drawing::kSysWindowText},
    {L"windowFrame", drawing::kSysWindowFrame},
    {L"activeBorder", drawing::kSysActiveBorder},
    {L"activeCaption", drawing::kSysActiveCaption},
    {L"activeCaptionText", drawing::kSysCaptionText},
    {L"activeCaptionGradient", drawing::kSysGradientActiveCaption},
    {L"inactiveBorder", drawing::kSysInactiveBorder},
    {L"inactiveCaption", drawing::kSysInactiveCaption},
    {L"inactiveCaptionText", drawing::kSysInactiveCaptionText},
    {L"inactiveCaptionGradient", drawing::kSysGradientInactiveCaption},
    {L"buttonFace", drawing::kSysBtnFace},
    {L"buttonText", drawing::kSysBtnText},
    {L"buttonShadow", drawing::kSysBtnShadow},
    {L"buttonHighlight", drawing::kSysBtnHighlight},
    {L"grayedText", drawing::kSysGrayText},
    {L"highlight", drawing::kSysHighlight},
    {L"highlightText", drawing::kSysHighlightText},
    {L"hottrackText", drawing::kSysHotLight},
    {L"menu", drawing::kSysMenu},
    {L"menuHighlight", drawing::kSysMenuHighlight},
    {L"menuBar", drawing::kSysMenuBar},
    {L"menuText", drawing::kSysMenuText},
    {L"scrollbar", drawing::kSysScrollBar},
    {L"tooltip", drawing::kSysInfoBk},
    {L"tooltipText", drawing::kSysInfoText},
};

struct ImageFile {
  const wchar_t* name;
  int slot;
};
// Only slots 3 to 5 have files; this code never fills slots 0 to 2, so they stay null images.
constexpr ImageFile kImageFiles[] = {
    {L"watermark_idle", Theme::kImageWatermarkIdle},
    {L"watermark_random", Theme::kImageWatermarkRandom},
    {L"watermark_random_click", Theme::kImageWatermarkRandomClick},
};

// What the accessors answer for an out-of-range element; it is a static object so GetRecord can
// return a reference to it.
const themeColor_t kClearedColor{};

QImage TransparentPixel() {
  QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
  image.fill(0);
  return image;
}

// The assert stops debug builds; release builds get 0, which every accessor turns into the cleared
// record instead of reading outside the arrays.
int Index(ThemeElement element) {
  const int i = int(element);
  assert(i >= 1 && i <= kThemeElementCount && "theme element out of range");
  return (i >= 1 && i <= kThemeElementCount) ? i : 0;
}

}  // namespace

// A null provider falls back to the default system colours. The two line-style names are the table
// that ColorParms::Parse receives in ResolveColor.
Theme::Theme(const drawing::SystemColorProvider* systemColors)
    : systemColors_(systemColors != nullptr ? systemColors : &drawing::DefaultSystemColors()) {
  lineStyles_[L"dotted"] = kStyleDotted;
  lineStyles_[L"dashed"] = kStyleDashed;
  for (themeColor_t& c : colors_) c.Clear();
  argb_.fill(0);
}

std::wstring Theme::DefaultPath() { return GetAppPath(L"themes/ridiv/theme.ini"); }

themeColor_t Theme::DefaultColor(ThemeDefaultKind kind) {
  switch (kind) {
    case kDefaultBlack:
      return themeColor_t::Make(0, 0, 0);
    case kDefaultWhite:
      return themeColor_t::Make(255, 255, 255);
    case kDefaultGrey:
      return themeColor_t::Make(128, 128, 128);
    default:
      return themeColor_t();
  }
}

void Theme::DefineSystemColors() {
  for (const SystemColorVariable& v : kSystemColorVariables) {
    // Example: red 0x12, green 0x34, blue 0x56 for "window" becomes the variable <windowColor>
    // with the text "#12345600".
    const TColor c = systemColors_->GetSysColor(v.index);
    // The top byte of a system colour is always 0, and it lands in the
    // alpha: such a colour is transparent unless the value sets "a".
    const std::wstring text = L"#" + str::IntToHex(GetRValue(c), 2) +
                              str::IntToHex(GetGValue(c), 2) + str::IntToHex(GetBValue(c), 2) +
                              L"00";
    ini_.SetVariable(L"<" + std::wstring(v.name) + L"Color>", text);
  }
}

// The error_code overload gives nullopt for a missing or unreadable path instead of throwing; an
// empty path is refused before any name conversion.
std::optional<Theme::FileTime> Theme::ReadFileTime(const std::wstring& path) {
  if (path.empty()) return std::nullopt;
  std::error_code ec;
  const FileTime t =
      std::filesystem::last_write_time(std::filesystem::path(text::FileNameFromWide(path)), ec);
  if (ec) return std::nullopt;
  return t;
}

namespace {

// Why something at path cannot be read as a theme file; empty when the
// path names a readable file or nothing at all.
std::wstring UnreadableReason(const std::wstring& path) {
  // An empty or missing path is not an error here: Load goes on, and LoadText falls back to the
  // built-in theme.
  if (path.empty() || !PathExists(path)) return {};
  if (IsDirectory(path)) return L"it is a folder";
  const int fd = OpenRegularFileForRead(path);
  if (fd >= 0) {
    ::close(fd);
    return {};
  }
  // errno is saved at once, before IsFile makes further calls that may overwrite it.
  const int error = errno;
  if (!IsFile(path)) return L"it is not a regular file";
  return L"it cannot be opened (" + text::Utf8ToWideLenient(std::strerror(error)) + L")";
}

}  // namespace

bool Theme::Load(const std::wstring& path) {
  const std::wstring reason = UnreadableReason(path);
  // A refused path never reaches the clear below, so lastError_ keeps its message until a later
  // Load passes this check.
  if (!reason.empty()) return RefuseUnreadable(path, reason);
  lastError_.clear();
  return LoadText(path, Source::FileOrBuiltin);
}

bool Theme::RefuseUnreadable(const std::wstring& path, const std::wstring& reason) {
  lastError_ = L"The theme file \"" + path + L"\" could not be read: " + reason + L".";
  // The built-in theme replaces the state only when nothing is loaded yet; an earlier successful
  // load keeps its colours, images and timeAtLoad_.
  if (!loaded_) LoadText(path, Source::BuiltinOnly);
  lastPath_ = path;
  // Lets FileChanged stay false until the unreadable thing changes. For example, a folder at the
  // path last modified at T2 records T2, and each poll that reads T2 answers false.
  unreadableTime_ = ReadFileTime(path);
  return false;
}

bool Theme::LoadText(const std::wstring& path, Source source) {
  // Per-load state is reset before reading. If both sources fail, nothing is defined, loaded_ is
  // false and every image is null, while colors_ and argb_ keep their previous values.
  loaded_ = false;
  read_.fill(false);
  defined_.fill(false);
  for (int slot = 0; slot < kImageSlotCount; ++slot) {
    images_[slot] = QImage();
    imageFromFile_[slot] = false;
  }
  lastPath_ = path;

  // The variables are set before the text is read, so theme expressions can name them, for example
  // <windowColor>.
  DefineSystemColors();
  // BuiltinOnly skips the file even when it exists, which RefuseUnreadable relies on.
  const bool fromFile = source == Source::FileOrBuiltin && ini_.LoadFile(path);
  if (!fromFile && !ini_.LoadResource(builtinResource_)) return false;

  if (fromFile) {
    assetsFolder_ = GetFolderPart(ini_.GetFileName()) + L"assets/";
    // When the time cannot be read, timeAtLoad_ keeps its previous value.
    if (std::optional<FileTime> t = ReadFileTime(path)) timeAtLoad_ = t;
    unreadableTime_.reset();
  } else {
    // The built-in theme has no folder of its own; it reads no pictures and
    // keeps the time of the file it stands in for.
    assetsFolder_ = L"assets/";
    // A file that exists but failed to load has its time recorded, so FileChanged asks for no
    // reload until the file is rewritten; a missing file records nullopt.
    unreadableTime_ = ReadFileTime(path);
  }
  systemTheme_ = ini_.GetBool(kThemeSection, L"SystemTheme", true);

  // Every element is read before any fallback is copied, so a fallback may be a later element, as
  // ListActiveBg (40) falls back to ListGridLine (42).
  for (int i = 1; i <= kThemeElementCount; ++i) ReadElement(i);

  // One level only: an element whose fallback is itself filled by this pass
  // keeps its default.
  for (int i = 1; i <= kThemeElementCount; ++i) {
    if (defined_[i]) continue;
    const ThemeElementInfo* info = GetThemeElementInfo(ThemeElement(i));
    const int fb = int(info->fallback);
    // A copy does not set defined_, so order does not matter. With only WaveUpper defined,
    // WaveSolid copies it, while ListSelectRectBg, whose fallback is WaveSolid, keeps its grey
    // default.
    if (fb < 1 || fb > kThemeElementCount || !defined_[fb]) continue;
    colors_[i] = colors_[fb];
    // argb_ is copied too, so GetArgb and GetColor agree.
    argb_[i] = argb_[fb];
  }

  if (fromFile) {
    LoadImages();
  } else {
    // A transparent pixel with imageFromFile_ left false, so HasImage stays false for the built-in
    // theme.
    for (const ImageFile& f : kImageFiles) images_[f.slot] = TransparentPixel();
  }
  loaded_ = true;
  return true;
}

void Theme::ReadElement(int index) {
  const ThemeElementInfo* info = GetThemeElementInfo(ThemeElement(index));
  const themeColor_t fallback = DefaultColor(info->defaultKind);
  // A key with an empty value still counts as defined. ResolveColor then answers with the default,
  // so "MainBg =" gives black with IsDefined true.
  if (ini_.Has(kElementsSection, info->key)) {
    colors_[index] = ResolveColor(kElementsSection, info->key, fallback, 0);
    defined_[index] = true;
  } else {
    colors_[index] = fallback;
    defined_[index] = false;
  }
  argb_[index] = colors_[index].ToArgb();
  read_[index] = true;
}

void Theme::LoadImages() {
  for (const ImageFile& f : kImageFiles) {
    const std::wstring path = assetsFolder_ + f.name + L".png";
    images_[f.slot] = QImage();
    imageFromFile_[f.slot] = false;
    // With no file the slot gets a transparent pixel and HasImage is false; a file that cannot be
    // read or decoded leaves a null image with HasImage true.
    if (!IsFile(path)) {
      images_[f.slot] = TransparentPixel();
      continue;
    }
    // Read as bytes: the name may not be valid UTF-8, and Qt's own file
    // name conversion depends on the locale. A file that does not decode
    // stays a null image, which draws nothing.
    std::string bytes;
    if (ReadFileBytes(path, bytes))
      images_[f.slot] =
          QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()));
    // Pictures are kept as premultiplied ARGB32, the same format TransparentPixel uses.
    if (!images_[f.slot].isNull() &&
        images_[f.slot].format() != QImage::Format_ARGB32_Premultiplied)
      images_[f.slot] = images_[f.slot].convertToFormat(QImage::Format_ARGB32_Premultiplied);
    imageFromFile_[f.slot] = true;
  }
}

bool Theme::FileChanged() {
  std::optional<FileTime> now = ReadFileTime(lastPath_);
  if (!now) return false;
  latestTime_ = now;
  if (unreadableTime_ && *unreadableTime_ == *now) return false;
  // With no recorded load time (the file was never read), a readable time counts as a change, so a
  // file created later is picked up.
  return !timeAtLoad_ || *timeAtLoad_ != *now;
}

themeColor_t Theme::ResolveColor(const std::wstring& section, const std::wstring& key,
                                 const themeColor_t& fallback, int depth) const {
  // depth becomes 1 for the caller's 0, and the ninth nested lookup returns fallback. A cycle such
  // as a = b, b = a ends there, and each outer level then applies its own parameters to that
  // fallback.
  ++depth;
  if (depth > 8) return fallback;
  BasicIniConfig::ValueData value;
  if (!ini_.Find(section, key, value)) return fallback;
  std::wstring name, parameters;
  if (!gui::SplitColorValue(gui::StripComment(value.text), name, parameters)) return fallback;

  themeColor_t color;
  // A name that is itself a key in the section is a reference; anything else is parsed as a
  // literal colour starting from a cleared record.
  if (ini_.Has(section, name)) {
    color = ResolveColor(section, name, fallback, depth);
  } else {
    color.Clear();
    gui::ParseColor(name, color.red, color.green, color.blue, color.ridiv);
  }
  gui::ColorParms parms;
  if (parms.Parse(parameters, &lineStyles_) > 0) parms.Apply(color);
  // The style comes only from this level's parameters, so a reference does not inherit the line
  // style of the colour it names. set becomes 1 even when a reference ended in fallback.
  color.style = parms.Flags();
  color.set = 1;
  return color;
}

// Each accessor goes through Index, so an out-of-range element reads kClearedColor or false.
TColor Theme::GetColor(ThemeElement element) const {
  const int i = Index(element);
  return i == 0 ? kClearedColor.ToColorRef() : colors_[i].ToColorRef();
}

std::uint32_t Theme::GetArgb(ThemeElement element) const {
  const int i = Index(element);
  return i == 0 ? kClearedColor.ToArgb() : argb_[i];
}

const themeColor_t& Theme::GetRecord(ThemeElement element) const {
  const int i = Index(element);
  return i == 0 ? kClearedColor : colors_[i];
}

bool Theme::IsDefined(ThemeElement element) const {
  const int i = Index(element);
  return i != 0 && defined_[i];
}

bool Theme::HasStyle(ThemeElement element, std::uint32_t bits) const {
  const int i = Index(element);
  return i != 0 && (colors_[i].style & bits) != 0;
}

bool Theme::HasImage(int slot) const {
  return slot >= 0 && slot < kImageSlotCount && imageFromFile_[slot];
}

QImage Theme::GetImage(int slot) const {
  if (slot < 0 || slot >= kImageSlotCount) return QImage();
  return images_[slot];
}

}  // namespace render
