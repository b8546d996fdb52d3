/*
 * Loads language texts into two parsed configs, the selected language and English, and answers
 * lookups from the selected one first and English second. Load clears the loaded state, rebuilds
 * the tag aliases in both configs, then parses English and the named language. Each file comes
 * from the in-memory texts set by UseTexts; failing that, from the first of two language folders
 * holding it, then from its embedded copy. Variables must be set before Load, because they are
 * handed to each config just before it parses.
 */
#include "i18n/Localization.h"

#include <utility>
#include <vector>

#include "core/Paths.h"
#include "core/StrUtils.h"

namespace i18n {

using namespace core;
using namespace config;

namespace {

const wchar_t kEnglish[] = L"english";

}  // namespace

Localization::Localization() = default;

void Localization::SetVariable(const std::wstring& name, const std::wstring& value) {
  variables_[name] = value;
}

bool Localization::IsSafeLanguageName(const std::wstring& name) {
  // ".." anywhere rejects the name, so "a..b" fails as well; characters below 0x20 and 0x7F count
  // as control characters.
  if (name.empty() || name.find(L"..") != std::wstring::npos) return false;
  for (wchar_t c : name) {
    if (c == L'/' || c == L'\\' || c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

void Localization::UseTexts(std::map<std::wstring, std::string> files) {
  texts_ = std::move(files);
  useTexts_ = true;
}

bool Localization::LoadFromTexts(const std::wstring& languageName, const std::string& languageText,
                                 const std::string& englishText, const std::string& tagTable) {
  std::map<std::wstring, std::string> files;
  files[std::wstring(kEnglish) + L".lng"] = englishText;
  files[L"tags.ini"] = tagTable;
  // An unsafe name gets no entry here, and LoadLanguage refuses it anyway. The key is lower-cased
  // to match the file name LoadLanguage asks for.
  if (languageName != kEnglish && IsSafeLanguageName(languageName))
    files[str::ToLowerCopy(languageName) + L".lng"] = languageText;
  UseTexts(std::move(files));
  return Load(languageName);
}

bool Localization::LoadSource(BasicIniConfig& ini, const std::wstring& fileName,
                              const std::wstring& resourceName) {
  if (useTexts_) {
    auto it = texts_.find(fileName);
    // An empty text counts as missing, so that language fails to load.
    if (it == texts_.end() || it->second.empty()) return false;
    ini.Parse(it->second.data(), it->second.size());
    return true;
  }
  const std::wstring base = baseFolder_.empty() ? GetAppPath(L"") : baseFolder_ + L"/";
  for (const wchar_t* folder : {L"languages/", L"../share/quorvel/languages/"}) {
    // The first folder that holds the file wins; the embedded resource is tried only after both
    // folders fail.
    if (ini.LoadFile(base + folder + fileName)) return true;
  }
  return ini.LoadResource(resourceName);
}

bool Localization::LoadTagTable() {
  BasicIniConfig table;
  const bool ok = LoadSource(table, L"tags.ini", L"language_tags");
  // The aliases are cleared even when the table failed to load, so the ones from an earlier Load
  // do not outlive it.
  selected_.ClearKeyAliases();
  english_.ClearKeyAliases();
  std::vector<std::wstring> sections, keys;
  table.GetSections(sections);
  for (const std::wstring& section : sections) {
    table.GetKeys(section, keys);
    for (const std::wstring& key : keys) {
      const int tag = table.GetInt(section, key, 0);
      if (tag <= 0) continue;
      const std::wstring number = std::to_wstring(tag);
      for (BasicIniConfig* text : {&selected_, &english_}) {
        // For section "Main", key "Play" and tag 12, this gives "MainPlay" → "12" and
        // "MainPlay.Hint" → "12.Hint". Tags of 0 or less, and values that are not numbers, add
        // nothing.
        text->SetKeyAlias(section + key, number);
        text->SetKeyAlias(section + key + L".Hint", number + L".Hint");
      }
    }
  }
  return ok;
}

bool Localization::LoadLanguage(BasicIniConfig& text, const std::wstring& name) {
  if (!IsSafeLanguageName(name)) return false;
  for (const auto& [variable, value] : variables_) text.SetVariable(L"{" + variable + L"}", value);
  // Name "German" reads file "german.lng" or resource "language_GERMAN".
  return LoadSource(text, str::ToLowerCopy(name) + L".lng", L"language_" + str::ToUpperCopy(name));
}

bool Localization::Load(const std::wstring& languageName) {
  languageName_.clear();
  loaded_ = false;
  // A missing tag table does not fail Load; its result is ignored.
  LoadTagTable();
  bool ok = true;
  // For "english", english_ is not loaded here; the language lives in selected_. The selected
  // language is still tried after an English failure, but then ok stays false.
  if (languageName != kEnglish) ok = LoadLanguage(english_, kEnglish);
  ok = LoadLanguage(selected_, languageName) && ok;
  if (ok) {
    languageName_ = languageName;
    loaded_ = true;
  }
  return loaded_;
}

bool Localization::Reload() {
  if (!loaded_) return false;
  // A copy is needed because Load clears languageName_ before it reads its argument.
  const std::wstring name = languageName_;
  return Load(name);
}

std::wstring Localization::Get(const std::wstring& section, const std::wstring& key) const {
  BasicIniConfig::ValueData value;
  if (selected_.Find(section, key, value) || english_.Find(section, key, value)) return value.text;
  return i18n::kMissingText;
}

std::wstring Localization::GetNoFallback(const std::wstring& section,
                                         const std::wstring& key) const {
  return selected_.Get(section, key, i18n::kMissingText);
}

std::wstring Localization::GetOrEmpty(const std::wstring& section, const std::wstring& key) const {
  return selected_.GetOrEmpty(section, key);
}

bool Localization::HasKey(const std::wstring& section, const std::wstring& key) const {
  return selected_.Has(section, key) || english_.Has(section, key);
}

QString Localization::GetString(const std::wstring& section, const std::wstring& key) const {
  return QString::fromStdWString(Get(section, key));
}

QString Localization::GetStringNoFallback(const std::wstring& section,
                                          const std::wstring& key) const {
  return QString::fromStdWString(GetNoFallback(section, key));
}

QString Localization::GetStringOrEmpty(const std::wstring& section, const std::wstring& key) const {
  return QString::fromStdWString(GetOrEmpty(section, key));
}

Localization& GetLocalization() {
  static Localization instance;
  return instance;
}

bool InitLocalization(std::wstring languageName) {
  // "{App}" is set before Load so the texts being parsed get it.
  if (languageName.empty()) languageName = kEnglish;
  Localization& localization = GetLocalization();
  localization.SetVariable(L"App", L"Quorvel");
  return localization.Load(languageName);
}

}  // namespace i18n
