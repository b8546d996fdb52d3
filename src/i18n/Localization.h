// Language texts by section and key, with English as the fallback of every
// other language, and the control-tag table that renames the keys of tagged
// controls to their tag numbers.
//
// Sources of a language <name>, first found wins:
//   <base>/languages/<name>.lng           (base: the executable's folder)
//   <base>/../share/quorvel/languages/<name>.lng
//   the embedded copy ":/language_<NAME>"
// and of the tag table the same folders' "tags.ini", then ":/language_tags".
// File names are the language name lower-cased; a name that could reach
// outside those folders (a '/', '\', "..", a control character) builds no
// path at all and can only be embedded, which no such name is.
//
// Used on the main thread only.
#pragma once

#include <map>
#include <string>

#include <QString>

#include "config/BasicIniConfig.h"
#include "i18n/TextLookup.h"

namespace i18n {

class Localization : public i18n::TextLookup {
 public:
  Localization();

  // Substituted as "{" + name + "}" into every text loaded afterwards.
  void SetVariable(const std::wstring& name, const std::wstring& value);

  // Loads the tag table, English (unless name is exactly "english") and
  // then the named language. True only when both languages loaded; the
  // name is remembered only then.
  bool Load(const std::wstring& languageName);
  // Load of the current language; false when the last load failed.
  bool Reload();

  std::wstring Get(const std::wstring& section, const std::wstring& key) const override;
  std::wstring GetNoFallback(const std::wstring& section, const std::wstring& key) const;
  std::wstring GetOrEmpty(const std::wstring& section, const std::wstring& key) const;
  bool HasKey(const std::wstring& section, const std::wstring& key) const override;

  QString GetString(const std::wstring& section, const std::wstring& key) const;
  QString GetStringNoFallback(const std::wstring& section, const std::wstring& key) const;
  QString GetStringOrEmpty(const std::wstring& section, const std::wstring& key) const;

  bool IsLoaded() const { return loaded_; }
  const std::wstring& GetLanguageName() const { return languageName_; }

  // The folder holding "languages/"; empty means the executable's folder.
  void SetBaseFolder(const std::wstring& folder) { baseFolder_ = folder; }

  // Texts held in memory in place of files and embedded copies, by file name
  // ("english.lng", "german.lng", "tags.ini"); Load and Reload then read
  // only these. For tests that want real lookups without files.
  void UseTexts(std::map<std::wstring, std::string> files);
  // UseTexts with the three usual files, then Load(languageName). For
  // "english" the English text is the language and languageText is unused.
  bool LoadFromTexts(const std::wstring& languageName, const std::string& languageText,
                     const std::string& englishText, const std::string& tagTable);

  // True for a name that can stand in a file path below the language
  // folder: not empty, no '/', '\', "..", or control characters.
  static bool IsSafeLanguageName(const std::wstring& name);

 private:
  bool LoadTagTable();
  bool LoadLanguage(config::BasicIniConfig& text, const std::wstring& name);
  // Parses a file of the language folders or its embedded copy into ini.
  bool LoadSource(config::BasicIniConfig& ini, const std::wstring& fileName,
                  const std::wstring& resourceName);

  bool loaded_ = false;
  std::wstring languageName_;
  config::BasicIniConfig selected_;
  config::BasicIniConfig english_;
  std::map<std::wstring, std::wstring> variables_;
  std::wstring baseFolder_;
  bool useTexts_ = false;
  std::map<std::wstring, std::string> texts_;
};

// The program's one instance, made on first use.
Localization& GetLocalization();

// Start-up: an empty name means "english"; sets "App" to the application's
// name and loads the language.
bool InitLocalization(std::wstring languageName);

}  // namespace i18n
