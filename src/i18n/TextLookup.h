// Looking texts up by section and key. The form layer translates its
// widgets through this interface so that it needs no language files in its
// tests; Localization is the real implementation.
#pragma once

#include <string>

namespace i18n {

// What a lookup gives for a text that no language holds.
inline constexpr wchar_t kMissingText[] = L"<\?\?\?>";

class TextLookup {
 public:
  virtual ~TextLookup() = default;

  // The text of (section, key) in the chosen language, else in English,
  // else "<???>".
  virtual std::wstring Get(const std::wstring& section, const std::wstring& key) const = 0;

  // True when the chosen language or English holds the key.
  virtual bool HasKey(const std::wstring& section, const std::wstring& key) const = 0;
};

}  // namespace i18n
