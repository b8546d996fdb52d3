// Every setting name the program reads or writes, with the type its reader
// uses and the default it passes. The names are stored in users' settings
// databases: never rename one.
//
// Key<T> pairs a name with a constant default; ConfigStorage::Get and Set
// take them directly. Some defaults are not constants: a fraction of the
// screen's work area, or the player's current value. Those keys carry the
// fraction, or only their name, and the reader supplies the value.
#pragma once

#include <cstdint>

namespace storage {

namespace config_keys {

template <class T>
struct Key {
  const wchar_t* name;
  T def;
};

// Text settings; the default is a literal.
struct TextKey {
  const wchar_t* name;
  const wchar_t* def;
};

// Blob settings (a value matrix); no default: absent means "use the
// built-in layout".
struct BlobKey {
  const wchar_t* name;
};

// Default = fraction x the work area's width or height, computed by the
// reader from the screen it restores onto.
struct ScreenFractionKey {
  enum Axis { kWidth, kHeight };
  const wchar_t* name;
  double fraction;
  Axis axis;
};

// Default = a value the caller has at hand (the player's current volume).
struct NameKey {
  const wchar_t* name;
};

// ---- Start-up ---------------------------------------------------------------
inline constexpr Key<bool> kShowSplash{L"boot.show_splash", true};
inline constexpr Key<bool> kAllowMultipleInstances{L"boot.allow_multiple_instances", false};

// ---- Folder tree, file list, dialogs ----------------------------------------
inline constexpr TextKey kBrowserLastLocation{L"browser.last_location", L""};
inline constexpr BlobKey kBrowserNodeConfig{L"browser.node_config"};
inline constexpr Key<bool> kHideEmptyFiles{L"filelist.hide_empty_files", true};
inline constexpr Key<bool> kForceContentCheck{L"filelist.force_content_check", false};
inline constexpr Key<bool> kAutoAlignColumns{L"filelist.auto_align_columns", true};
inline constexpr Key<bool> kAutoResizeColumns{L"filelist.auto_resize_columns", false};
// The column manager forms its names from a prefix and these suffixes.
inline constexpr const wchar_t* kFileListPrefix = L"filelist.";
inline constexpr const wchar_t* kSortColumnSuffix = L"sort_column";
inline constexpr const wchar_t* kSortDirectionSuffix = L"sort_direction";
inline constexpr const wchar_t* kColumnConfigSuffix = L"column_config";
inline constexpr Key<int> kFileListSortColumn{L"filelist.sort_column", -1};
inline constexpr Key<int> kFileListSortDirection{L"filelist.sort_direction", 0};
inline constexpr BlobKey kFileListColumnConfig{L"filelist.column_config"};
inline constexpr Key<bool> kSelectCaseSensitive{L"dialog.file_select.opt_case_sensitive", false};
inline constexpr Key<bool> kSelectRegExp{L"dialog.file_select.opt_reg_exp", false};
inline constexpr TextKey kSelectMask{L"dialog.file_select.select_mask", L"*"};

// ---- Audio, transport, resume -----------------------------------------------
inline constexpr Key<int> kOutputSampleRate{L"sound.output_sample_rate", 44100};
inline constexpr Key<bool> kUsePeakCache{L"advanced.use_peak_cache", true};
inline constexpr Key<bool> kUseAccuratePrescans{L"advanced.use_accurate_prescans", false};
inline constexpr Key<unsigned> kSleepTimerMethod{L"features.sleep_timer_method", 3u};
inline constexpr Key<int> kAdvanceMode{L"transport.advance_mode", 0};
inline constexpr Key<int> kStopMode{L"transport.stop_mode", 0};
inline constexpr Key<int> kPlayMode{L"transport.play_mode", 0};
inline constexpr Key<int> kRepeatMode{L"transport.repeat_mode", 0};
inline constexpr Key<int> kVolumeType{L"transport.volume_type", 0};
// Read as float, written as double; default: the player's current value.
inline constexpr NameKey kVolume{L"transport.volume"};
inline constexpr NameKey kMuteVolume{L"transport.mute_volume"};
inline constexpr Key<bool> kTimeRemaining{L"transport.time_remaining", false};
inline constexpr Key<bool> kAutoPlay{L"transport.auto_play", true};
// Read as float, written as double; a value of 0 or less is deleted instead.
inline constexpr Key<float> kUserVolume{L"transport.user_volume", -1.0f};
inline constexpr Key<bool> kResume{L"startup.resume", true};
inline constexpr TextKey kResumeFile{L"startup.resume_file", L""};
inline constexpr Key<double> kResumeFractPos{L"startup.resume_fract_pos", 0.0};
// Unsigned keys are written as the signed 32-bit value they are read as.
inline constexpr Key<unsigned> kResumeState{L"startup.resume_state", 0u};

// ---- Interface --------------------------------------------------------------
inline constexpr Key<int> kFileListMode{L"interface.file_list_mode", 0};
inline constexpr Key<int> kVizType{L"interface.viz_type", 1};
inline constexpr Key<unsigned> kVizFlags{L"interface.viz_flags", 0u};
inline constexpr Key<int> kVizEventsMode{L"interface.viz_events_mode", 1};
inline constexpr Key<int> kWaveformStyle{L"interface.waveform_style", 0};
inline constexpr Key<unsigned> kWaveformFlags{L"interface.waveform_flags", 0u};
inline constexpr Key<int> kAnalyzerStyle{L"interface.analyzer_style", 0};
inline constexpr Key<unsigned> kAnalyzerFlags{L"interface.analyzer_flags", 0u};
inline constexpr Key<bool> kWaveRmsMode{L"interface.wave_rms_mode", false};
inline constexpr Key<bool> kDisplayHeader{L"interface.display_header", true};
inline constexpr Key<bool> kDisplayFooter{L"interface.display_footer", true};
inline constexpr Key<bool> kDisplayInfoBar{L"interface.display_info_bar", true};
inline constexpr Key<bool> kDisplayViz{L"interface.display_viz", true};
inline constexpr Key<bool> kDisplayTime{L"interface.display_time", true};
inline constexpr Key<bool> kDisplayFocusIndicators{L"interface.display_focus_indicators", false};
inline constexpr Key<bool> kDisplayVolumeBar{L"interface.display_volume_bar", true};  // read only
inline constexpr Key<bool> kDisplayLevelMeter{L"interface.display_level_meter", true};
inline constexpr Key<bool> kDisplayLeftPanel{L"interface.display_left_panel", true};
inline constexpr Key<bool> kDisplayRightPanel{L"interface.display_right_panel", false};
inline constexpr Key<bool> kAutoReloadThemes{L"interface.auto_reload_themes", false};  // read only

// ---- Window -----------------------------------------------------------------
inline constexpr Key<int> kWindowLeft{L"window.actual_left", -1};  // -1: centred
inline constexpr Key<int> kWindowTop{L"window.actual_top", -1};
inline constexpr ScreenFractionKey kWindowWidth{L"window.actual_width", 0.88,
                                                ScreenFractionKey::kWidth};
inline constexpr ScreenFractionKey kWindowHeight{L"window.actual_height", 0.88,
                                                 ScreenFractionKey::kHeight};
inline constexpr Key<bool> kWindowMaximized{L"window.maximized", false};
inline constexpr ScreenFractionKey kVizHeight{L"window.viz_height", 0.17,
                                              ScreenFractionKey::kHeight};
inline constexpr ScreenFractionKey kLeftPanelWidth{L"window.left_panel_width", 0.17,
                                                   ScreenFractionKey::kWidth};
inline constexpr ScreenFractionKey kRightPanelWidth{L"window.right_panel_width", 0.14,
                                                    ScreenFractionKey::kWidth};
// Written as 110 for the compact volume bar, else 200.
inline constexpr Key<int> kVolumeBarWidth{L"window.volume_bar_width", -1};
inline constexpr Key<bool> kStayOnTop{L"window.stay_on_top", false};
inline constexpr Key<bool> kMinimizeToTray{L"window.minimize_to_tray", false};
inline constexpr Key<bool> kRememberPosition{L"window.remember_position", false};

}  // namespace config_keys

}  // namespace storage
