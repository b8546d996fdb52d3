// Where the painted controls take their colours from: the theme, by
// element number. Tests give saturated colours of their own.
#pragma once

#include "platform/canvas/Color.h"

namespace controls {

class TColorSource {
 public:
  virtual ~TColorSource() = default;
  virtual canvas::TColor GetColor(int element) const = 0;
  // The theme file defined the element itself (not a default or fallback).
  virtual bool IsDefined(int element) const = 0;
};

// The theme elements the controls paint with.
namespace themecolors {

inline constexpr int VolumeBarBg = 124;
inline constexpr int VolumeBarThumb = 125;
inline constexpr int VolumeBarThumbActive = 126;
inline constexpr int VolumeBarThumbDisabled = 127;
inline constexpr int VolumeBarText = 129;
inline constexpr int TransportBg = 130;
inline constexpr int TransportTimeText = 132;
inline constexpr int ButtonMenuBg = 148;
inline constexpr int ButtonMenuText = 149;
inline constexpr int ButtonMenuThumb = 150;
inline constexpr int ButtonMenuHoverBg = 151;
inline constexpr int ButtonMenuHoverText = 152;
inline constexpr int ButtonMenuHoverThumb = 153;
inline constexpr int ButtonMenuActiveBg = 154;
inline constexpr int ButtonMenuActiveText = 155;
inline constexpr int ButtonMenuActiveThumb = 156;
inline constexpr int ButtonMenuDisabledBg = 157;
inline constexpr int ButtonMenuDisabledText = 158;
inline constexpr int ButtonMenuDisabledThumb = 159;

}  // namespace themecolors

}  // namespace controls
