#pragma once
// Texts the main menu builds from values: the web-link confirmation, the
// waveform-cache question, and the sleep timer's method submenu caption.

#include <cstdint>
#include <string>
#include <string_view>

namespace mainwin {

// The confirmation asked before a web link opens; it shows the address up
// to its first "?" (all of it when there is none).
std::wstring LinkConfirmationText(std::wstring_view address);

// "Do you want to clear the waveform cache now?\nThis will free up 12.3 MB of
// space." for 12,345,678 bytes (megabytes of 1,000,000 bytes, C locale).
std::wstring ClearCacheQuestion(std::uint64_t bytes);

// "Stop ..." .. "Lock ..." for methods 1..7; empty for any other value (the
// caption then stays as it is).
std::wstring SleepMethodMenuCaption(std::int32_t method);

}  // namespace mainwin
