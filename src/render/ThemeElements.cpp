/*
 * Gives each theme element its key in the [Elements] section, the default colour kind used when
 * the text leaves it out, and the fallback element whose colour it takes when that one is defined.
 * Theme::LoadText walks elements 1..kThemeElementCount and looks up each row through
 * GetThemeElementInfo, first to resolve keys and then to copy fallbacks. Compile-time checks tie
 * the plain int numbers that the painted controls and the footer use to the same enum values. A
 * control asking by number and the theme answering by element therefore mean the same entry.
 */
#include "render/ThemeElements.h"

#include "controls/ColorSource.h"
#include "controls/FooterNotifier.h"

namespace render {

// The painted controls sit below this layer and keep the numbers they paint
// with as plain ints; each is tied to its element here.
#define QV_SAME_ELEMENT(ns, name) \
  static_assert(controls::ns::name == int(ThemeElement::name), #name)
// Each check fails the build when a number in controls differs from the enum value of the same
// name; Theme::GetColor(int) casts the int straight to ThemeElement, so a mismatch would paint
// with another element's colour. VolumeBarBg is row 124, and its fallback is itself, so when
// undefined it keeps its black default; 125 to 128 and FocusBarBg (168) fall back to it.
QV_SAME_ELEMENT(themecolors, VolumeBarBg);
// VolumeBarThumb (125) falls back to VolumeBarBg; PitchDistBar, ScrollBarThumb and FocusBar fall
// back to it. One level only: with just VolumeBarBg defined, VolumeBarThumb copies it, but
// FocusBar stays white.
QV_SAME_ELEMENT(themecolors, VolumeBarThumb);
// Row 126; falls back to VolumeBarBg, and no element falls back to it.
QV_SAME_ELEMENT(themecolors, VolumeBarThumbActive);
// Row 127; falls back to VolumeBarBg. VolumeBarThumbAuto (128) sits between it and VolumeBarText
// and has no check.
QV_SAME_ELEMENT(themecolors, VolumeBarThumbDisabled);
// Row 129; falls back to TransportText (131), which has no check, and PitchDistText (137) falls
// back to it.
QV_SAME_ELEMENT(themecolors, VolumeBarText);
// Row 130; falls back to InfoBarBg. The three Splitter backgrounds (26 to 28) fall back to it.
// With only HeaderBg defined, InfoBarBg copies it, while TransportBg stays black and the splitters
// stay white.
QV_SAME_ELEMENT(themecolors, TransportBg);
// Row 132; falls back to TransportText, and nothing falls back to it.
QV_SAME_ELEMENT(themecolors, TransportTimeText);
// The ButtonMenu group is rows 148 to 159 in this order, none with a fallback of its own, so each
// keeps its default unless the text names it. ButtonMenuBg is the fallback of ButtonBg (162).
QV_SAME_ELEMENT(themecolors, ButtonMenuBg);
// Row 149, default grey; ButtonText (163) falls back to it.
QV_SAME_ELEMENT(themecolors, ButtonMenuText);
// Row 150, default grey; no dependents.
QV_SAME_ELEMENT(themecolors, ButtonMenuThumb);
// Row 151; ButtonHoverBg (164) falls back to it.
QV_SAME_ELEMENT(themecolors, ButtonMenuHoverBg);
// Row 152, default white.
QV_SAME_ELEMENT(themecolors, ButtonMenuHoverText);
// Row 153, default black.
QV_SAME_ELEMENT(themecolors, ButtonMenuHoverThumb);
// Row 154, default white; ButtonDownBg (165) falls back to it.
QV_SAME_ELEMENT(themecolors, ButtonMenuActiveBg);
// Row 155, default black.
QV_SAME_ELEMENT(themecolors, ButtonMenuActiveText);
// Row 156, default grey.
QV_SAME_ELEMENT(themecolors, ButtonMenuActiveThumb);
// Row 157, default white; ButtonDisabledBg (166) falls back to it.
QV_SAME_ELEMENT(themecolors, ButtonMenuDisabledBg);
// Row 158, default black.
QV_SAME_ELEMENT(themecolors, ButtonMenuDisabledText);
// Row 159, default grey; the last checked ButtonMenu row, followed by the unchecked
// ButtonMenuBorder and ButtonMenuSpacer.
QV_SAME_ELEMENT(themecolors, ButtonMenuDisabledThumb);
// The footer and notification numbers come from controls::footercolors. FooterBg is row 24 and
// falls back to InfoBarBg; the four Notify text colours fall back to it.
QV_SAME_ELEMENT(footercolors, FooterBg);
// Row 25; falls back to InfoBarText, and the four Notify backgrounds fall back to it, so an
// undefined notice inverts the footer's colours when both footer keys are defined.
QV_SAME_ELEMENT(footercolors, FooterText);
// Row 29, default white, fallback FooterText. If the text defines FooterText as #202020 and not
// this key, it becomes #202020; with neither, it is white.
QV_SAME_ELEMENT(footercolors, NotifySuccessBg);
// Row 30, default black, fallback FooterBg.
QV_SAME_ELEMENT(footercolors, NotifySuccessText);
// Row 31; same default and fallback as NotifySuccessBg.
QV_SAME_ELEMENT(footercolors, NotifyNoticeBg);
// Row 32; same default and fallback as NotifySuccessText.
QV_SAME_ELEMENT(footercolors, NotifyNoticeText);
// Row 33, default white, fallback FooterText.
QV_SAME_ELEMENT(footercolors, NotifyWarningBg);
// Row 34, default black, fallback FooterBg.
QV_SAME_ELEMENT(footercolors, NotifyWarningText);
// Row 35, default white, fallback FooterText.
QV_SAME_ELEMENT(footercolors, NotifyErrorBg);
// Row 36, default black, fallback FooterBg; the last checked number.
QV_SAME_ELEMENT(footercolors, NotifyErrorText);
#undef QV_SAME_ELEMENT

namespace {

// Row n-1 must describe element n, the trailing number, because GetThemeElementInfo indexes with
// int(element) - 1; moving a row shifts every element after it to the wrong key. Each row is the
// key, the default kind and the fallback. A fallback whose number is outside
// 1..kThemeElementCount, or that is undefined, is skipped by LoadText's copy pass. The element
// then keeps the colour of its default kind: black 0,0,0, white 255,255,255 or grey 128,128,128.
constexpr ThemeElementInfo kElements[kThemeElementCount] = {
    {L"MainBg", kDefaultBlack, ThemeElement::None},                                 // 1
    {L"MainText", kDefaultWhite, ThemeElement::None},                               // 2
    {L"MainHeadingText", kDefaultWhite, ThemeElement::MainText},                    // 3
    {L"MainSoftBg", kDefaultBlack, ThemeElement::MainBg},                           // 4
    {L"MainSoftText", kDefaultWhite, ThemeElement::MainText},                       // 5
    {L"MainMediumBg", kDefaultBlack, ThemeElement::MainBg},                         // 6
    {L"MainMediumText", kDefaultWhite, ThemeElement::MainText},                     // 7
    {L"MainStrongBg", kDefaultBlack, ThemeElement::MainBg},                         // 8
    {L"MainStrongText", kDefaultWhite, ThemeElement::MainText},                     // 9
    {L"MainErrorText", kDefaultWhite, ThemeElement::MainText},                      // 10
    {L"MainErrorBg", kDefaultBlack, ThemeElement::MainBg},                          // 11
    {L"MainSuccessText", kDefaultWhite, ThemeElement::MainText},                    // 12
    {L"MainSuccessBg", kDefaultBlack, ThemeElement::MainBg},                        // 13
    {L"HeaderBg", kDefaultBlack, ThemeElement::None},                               // 14
    {L"HeaderStateText", kDefaultWhite, ThemeElement::None},                        // 15
    {L"HeaderErrorText", kDefaultWhite, ThemeElement::HeaderStateText},             // 16
    {L"HeaderFileNameText", kDefaultWhite, ThemeElement::HeaderStateText},          // 17
    {L"HeaderDurationText", kDefaultWhite, ThemeElement::HeaderStateText},          // 18
    {L"HeaderDivider", kDefaultWhite, ThemeElement::HeaderBg},                      // 19
    {L"InfoBarBg", kDefaultBlack, ThemeElement::HeaderBg},                          // 20
    {L"InfoBarText", kDefaultWhite, ThemeElement::None},                            // 21
    {L"InfoBarLightText", kDefaultWhite, ThemeElement::InfoBarText},                // 22
    {L"FooterDivider", kDefaultWhite, ThemeElement::HeaderDivider},                 // 23
    {L"FooterBg", kDefaultBlack, ThemeElement::InfoBarBg},                          // 24
    {L"FooterText", kDefaultWhite, ThemeElement::InfoBarText},                      // 25
    {L"SplitterVizBg", kDefaultWhite, ThemeElement::TransportBg},                   // 26
    {L"SplitterLeftBg", kDefaultWhite, ThemeElement::TransportBg},                  // 27
    {L"SplitterRightBg", kDefaultWhite, ThemeElement::TransportBg},                 // 28
    {L"NotifySuccessBg", kDefaultWhite, ThemeElement::FooterText},                  // 29
    {L"NotifySuccessText", kDefaultBlack, ThemeElement::FooterBg},                  // 30
    {L"NotifyNoticeBg", kDefaultWhite, ThemeElement::FooterText},                   // 31
    {L"NotifyNoticeText", kDefaultBlack, ThemeElement::FooterBg},                   // 32
    {L"NotifyWarningBg", kDefaultWhite, ThemeElement::FooterText},                  // 33
    {L"NotifyWarningText", kDefaultBlack, ThemeElement::FooterBg},                  // 34
    {L"NotifyErrorBg", kDefaultWhite, ThemeElement::FooterText},                    // 35
    {L"NotifyErrorText", kDefaultBlack, ThemeElement::FooterBg},                    // 36
    {L"ListBg", kDefaultBlack, ThemeElement::MainBg},                               // 37
    {L"ListText", kDefaultWhite, ThemeElement::MainText},                           // 38
    {L"ListStaticText", kDefaultWhite, ThemeElement::ListText},                     // 39
    {L"ListActiveBg", kDefaultWhite, ThemeElement::ListGridLine},                   // 40
    {L"ListActiveText", kDefaultBlack, ThemeElement::ListText},                     // 41
    {L"ListGridLine", kDefaultGrey, ThemeElement::None},                            // 42
    {L"ListTreeLine", kDefaultGrey, ThemeElement::ListGridLine},                    // 43
    {L"ListSortColumnBg", kDefaultGrey, ThemeElement::ListBg},                      // 44
    {L"ListGhostedText", kDefaultWhite, ThemeElement::ListText},                    // 45
    {L"ListDeleteText", kDefaultGrey, ThemeElement::MainErrorText},                 // 46
    {L"ListSelectedBg", kDefaultBlack, ThemeElement::ListBg},                       // 47
    {L"ListSelectedText", kDefaultWhite, ThemeElement::ListText},                   // 48
    {L"ListSelectedPassiveBg", kDefaultGrey, ThemeElement::ListSelectedBg},         // 49
    {L"ListSelectedPassiveText", kDefaultWhite, ThemeElement::ListSelectedText},    // 50
    {L"ListHotBg", kDefaultWhite, ThemeElement::ListActiveBg},                      // 51
    {L"ListHotText", kDefaultBlack, ThemeElement::ListActiveText},                  // 52
    {L"ListEvenBg", kDefaultBlack, ThemeElement::None},                             // 53
    {L"ListEvenText", kDefaultWhite, ThemeElement::None},                           // 54
    {L"ListOddBg", kDefaultBlack, ThemeElement::None},                              // 55
    {L"ListOddText", kDefaultWhite, ThemeElement::None},                            // 56
    {L"ListSelectRectBg", kDefaultGrey, ThemeElement::WaveSolid},                   // 57
    {L"ListSelectRectBorder", kDefaultWhite, ThemeElement::WaveSolid},              // 58
    {L"ListBorder", kDefaultGrey, ThemeElement::None},                              // 59
    {L"ListUnusedBg", kDefaultBlack, ThemeElement::None},                           // 60
    {L"ListDropMark", kDefaultWhite, ThemeElement::HeaderBg},                       // 61
    {L"ListDropTargetBg", kDefaultBlack, ThemeElement::ListBg},                     // 62
    {L"ListDropTargetBorder", kDefaultWhite, ThemeElement::ListBg},                 // 63
    {L"ListHeaderBg", kDefaultBlack, ThemeElement::ListBg},                         // 64
    {L"ListHeaderText", kDefaultWhite, ThemeElement::ListText},                     // 65
    {L"WaveClearBg", kDefaultWhite, ThemeElement::None},                            // 66
    {L"WaveSolid", kDefaultWhite, ThemeElement::WaveUpper},                         // 67
    {L"WaveRms", kDefaultBlack, ThemeElement::WaveSolid},                           // 68
    {L"WaveSolidBg", kDefaultBlack, ThemeElement::None},                            // 69
    {L"WaveGradientBg", kDefaultBlack, ThemeElement::WaveSolidBg},                  // 70
    {L"WaveGradientBg2", kDefaultGrey, ThemeElement::WaveGradientBg},               // 71
    {L"WaveUpper", kDefaultWhite, ThemeElement::None},                              // 72
    {L"WaveLower", kDefaultBlack, ThemeElement::WaveUpper},                         // 73
    {L"WaveUpperScan", kDefaultWhite, ThemeElement::WaveUpper},                     // 74
    {L"WaveLowerScan", kDefaultWhite, ThemeElement::WaveLower},                     // 75
    {L"WaveSolidScan", kDefaultWhite, ThemeElement::WaveSolid},                     // 76
    {L"Wave0dBLine", kDefaultWhite, ThemeElement::WaveLower},                       // 77
    {L"Wave6dBLine", kDefaultWhite, ThemeElement::WaveLower},                       // 78
    {L"WaveChannelLine", kDefaultWhite, ThemeElement::WaveLower},                   // 79
    {L"WaveTrackLine", kDefaultWhite, ThemeElement::WaveLower},                     // 80
    {L"WaveStopSeparator", kDefaultWhite, ThemeElement::None},                      // 81
    {L"WaveLoopMarker", kDefaultWhite, ThemeElement::WaveSolid},                    // 82
    {L"WaveLoopShadeBg", kDefaultWhite, ThemeElement::None},                        // 83
    {L"WaveLoopCursorTimeBg", kDefaultWhite, ThemeElement::HoverCursorTimeBg},      // 84
    {L"WaveLoopCursorTimeText", kDefaultWhite, ThemeElement::HoverCursorTimeText},  // 85
    {L"WaveSelectArea", kDefaultBlack, ThemeElement::None},                         // 86
    {L"WaveSelectMarker", kDefaultWhite, ThemeElement::None},                       // 87
    {L"AnalyzerClearBg", kDefaultWhite, ThemeElement::WaveClearBg},                 // 88
    {L"AnalyzerSolid", kDefaultGrey, ThemeElement::WaveSolid},                      // 89
    {L"AnalyzerSolidBg", kDefaultBlack, ThemeElement::WaveSolidBg},                 // 90
    {L"AnalyzerGradientBg", kDefaultBlack, ThemeElement::WaveGradientBg},           // 91
    {L"AnalyzerGradientBg2", kDefaultWhite, ThemeElement::WaveGradientBg2},         // 92
    {L"LosslessShadeBg", kDefaultGrey, ThemeElement::None},                         // 93
    {L"LosslessLayerBg", kDefaultGrey, ThemeElement::LosslessShadeBg},              // 94
    {L"LosslessText", kDefaultWhite, ThemeElement::None},                           // 95
    {L"LosslessTextBg", kDefaultBlack, ThemeElement::None},                         // 96
    {L"LossyShadeBg", kDefaultGrey, ThemeElement::LosslessShadeBg},                 // 97
    {L"LossyLayerBg", kDefaultGrey, ThemeElement::LossyShadeBg},                    // 98
    {L"LossyText", kDefaultWhite, ThemeElement::ListText},                          // 99
    {L"LossyTextBg", kDefaultBlack, ThemeElement::LosslessTextBg},                  // 100
    {L"MusicShadeBg", kDefaultGrey, ThemeElement::LosslessShadeBg},                 // 101
    {L"MusicLayerBg", kDefaultGrey, ThemeElement::MusicShadeBg},                    // 102
    {L"MusicText", kDefaultWhite, ThemeElement::ListText},                          // 103
    {L"MusicTextBg", kDefaultBlack, ThemeElement::LosslessTextBg},                  // 104
    {L"LevelMeterBg", kDefaultBlack, ThemeElement::WaveGradientBg},                 // 105
    {L"LevelMeterBarBg", kDefaultGrey, ThemeElement::WaveGradientBg2},              // 106
    {L"LevelMeterBarBg2", kDefaultWhite, ThemeElement::LevelMeterBarBg},            // 107
    {L"LevelMeterRmsBg", kDefaultGrey, ThemeElement::LevelMeterBarBg},              // 108
    {L"LevelMeterRmsBg2", kDefaultWhite, ThemeElement::LevelMeterBarBg},            // 109
    {L"LevelMeterPeak", kDefaultWhite, ThemeElement::LevelMeterBg},                 // 110
    {L"LevelMeterDivider", kDefaultBlack, ThemeElement::LevelMeterBg},              // 111
    {L"LevelMeterInfoBg", kDefaultBlack, ThemeElement::LevelMeterBg},               // 112
    {L"LevelMeterInfoText", kDefaultWhite, ThemeElement::LevelMeterBarBg},          // 113
    {L"LevelMeterOverBg", kDefaultBlack, ThemeElement::LevelMeterBg},               // 114
    {L"LevelMeterOverText", kDefaultWhite, ThemeElement::LevelMeterBarBg},          // 115
    {L"HoverCursorTimeBg", kDefaultBlack, ThemeElement::None},                      // 116
    {L"HoverCursorTimeText", kDefaultWhite, ThemeElement::None},                    // 117
    {L"HoverCursorLine", kDefaultBlack, ThemeElement::None},                        // 118
    {L"PlayCursorTimeBg", kDefaultBlack, ThemeElement::None},                       // 119
    {L"PlayCursorTimeText", kDefaultWhite, ThemeElement::None},                     // 120
    {L"PlayCursorLine", kDefaultBlack, ThemeElement::None},                         // 121
    {L"LaunchMarker", kDefaultGrey, ThemeElement::PlayCursorLine},                  // 122
    {L"LaunchMarkerShadow", kDefaultBlack, ThemeElement::None},                     // 123
    {L"VolumeBarBg", kDefaultBlack, ThemeElement::VolumeBarBg},                     // 124
    {L"VolumeBarThumb", kDefaultWhite, ThemeElement::VolumeBarBg},                  // 125
    {L"VolumeBarThumbActive", kDefaultWhite, ThemeElement::VolumeBarBg},            // 126
    {L"VolumeBarThumbDisabled", kDefaultWhite, ThemeElement::VolumeBarBg},          // 127
    {L"VolumeBarThumbAuto", kDefaultGrey, ThemeElement::VolumeBarBg},               // 128
    {L"VolumeBarText", kDefaultWhite, ThemeElement::TransportText},                 // 129
    {L"TransportBg", kDefaultBlack, ThemeElement::InfoBarBg},                       // 130
    {L"TransportText", kDefaultWhite, ThemeElement::InfoBarText},                   // 131
    {L"TransportTimeText", kDefaultWhite, ThemeElement::TransportText},             // 132
    {L"TransportDivider", kDefaultWhite, ThemeElement::None},                       // 133
    {L"PitchDistBg", kDefaultBlack, ThemeElement::MainBg},                          // 134
    {L"PitchDistGrid", kDefaultWhite, ThemeElement::None},                          // 135
    {L"PitchDistBar", kDefaultWhite, ThemeElement::VolumeBarThumb},                 // 136
    {L"PitchDistText", kDefaultWhite, ThemeElement::VolumeBarText},                 // 137
    {L"ScrollBarBg", kDefaultGrey, ThemeElement::MainBg},                           // 138
    {L"ScrollBarThumb", kDefaultWhite, ThemeElement::VolumeBarThumb},               // 139
    {L"ScrollBarHot", kDefaultWhite, ThemeElement::ScrollBarThumb},                 // 140
    {L"ScrollBarDisabled", kDefaultBlack, ThemeElement::ListBg},                    // 141
    {L"ScrollBarGrayed", kDefaultBlack, ThemeElement::ScrollBarDisabled},           // 142
    {L"TabBg", kDefaultBlack, ThemeElement::MainBg},                                // 143
    {L"TabPassiveBg", kDefaultBlack, ThemeElement::None},                           // 144
    {L"TabPassiveText", kDefaultWhite, ThemeElement::None},                         // 145
    {L"TabActiveBg", kDefaultWhite, ThemeElement::TabPassiveBg},                    // 146
    {L"TabActiveText", kDefaultBlack, ThemeElement::TabPassiveText},                // 147
    {L"ButtonMenuBg", kDefaultBlack, ThemeElement::None},                           // 148
    {L"ButtonMenuText", kDefaultGrey, ThemeElement::None},                          // 149
    {L"ButtonMenuThumb", kDefaultGrey, ThemeElement::None},                         // 150
    {L"ButtonMenuHoverBg", kDefaultGrey, ThemeElement::None},                       // 151
    {L"ButtonMenuHoverText", kDefaultWhite, ThemeElement::None},                    // 152
    {L"ButtonMenuHoverThumb", kDefaultBlack, ThemeElement::None},                   // 153
    {L"ButtonMenuActiveBg", kDefaultWhite, ThemeElement::None},                     // 154
    {L"ButtonMenuActiveText", kDefaultBlack, ThemeElement::None},                   // 155
    {L"ButtonMenuActiveThumb", kDefaultGrey, ThemeElement::None},                   // 156
    {L"ButtonMenuDisabledBg", kDefaultWhite, ThemeElement::None},                   // 157
    {L"ButtonMenuDisabledText", kDefaultBlack, ThemeElement::None},                 // 158
    {L"ButtonMenuDisabledThumb", kDefaultGrey, ThemeElement::None},                 // 159
    {L"ButtonMenuBorder", kDefaultGrey, ThemeElement::None},                        // 160
    {L"ButtonMenuSpacer", kDefaultBlack, ThemeElement::None},                       // 161
    {L"ButtonBg", kDefaultBlack, ThemeElement::ButtonMenuBg},                       // 162
    {L"ButtonText", kDefaultGrey, ThemeElement::ButtonMenuText},                    // 163
    {L"ButtonHoverBg", kDefaultGrey, ThemeElement::ButtonMenuHoverBg},              // 164
    {L"ButtonDownBg", kDefaultWhite, ThemeElement::ButtonMenuActiveBg},             // 165
    {L"ButtonDisabledBg", kDefaultWhite, ThemeElement::ButtonMenuDisabledBg},       // 166
    {L"FocusBar", kDefaultWhite, ThemeElement::VolumeBarThumb},                     // 167
    {L"FocusBarBg", kDefaultGrey, ThemeElement::VolumeBarBg},                       // 168
};

}  // namespace

// Returns a pointer into the static table, valid for the whole run, or nullptr for any element
// IsValidThemeElement rejects.
const ThemeElementInfo* GetThemeElementInfo(ThemeElement element) {
  if (!IsValidThemeElement(element)) return nullptr;
  // Element 1 (MainBg) is row 0 and element 168 (FocusBarBg) is row 167.
  return &kElements[int(element) - 1];
}

}  // namespace render
