// The program's name, version caption parts and the maker's address, in one
// place: boxes, captions and the localization variable "App" read them here.
#pragma once

namespace app {

namespace appinfo {

inline constexpr char kApplicationName[] = "Quorvel";
inline constexpr wchar_t kApplicationNameW[] = L"Quorvel";
// The version caption is name + " - " + edition + " " + number.
inline constexpr wchar_t kEditionName[] = L"Ridiv";
inline constexpr int kVersionNumber = 999;
// Named in the start-up error box as the place to get the program again.
inline constexpr wchar_t kMakerAddress[] = L"https://www.zolvat.net/quorvel/";

}  // namespace appinfo

}  // namespace app
