/*
 * Parses ini-style text into a case-blind map of sections to keys to typed values, and answers
 * lookups from that map. LoadFile and LoadResource fetch the bytes and hand them to Parse. Parse
 * rebuilds sections_ and sectionList_ from scratch but keeps variables_ and aliases_, so
 * SetVariable and SetKeyAlias must be called before loading for them to take effect. Every getter
 * goes through Lookup, which finds the section and then the key with ci_wless.
 */
#include "config/BasicIniConfig.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdint>

#include "core/FileIO.h"
#include "core/StrUtils.h"

namespace config {

using namespace core;

namespace {

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
  return str::CompareNoCase(a, b) == 0;
}

}  // namespace

// Compares lower-cased units up to the shorter length, and then the shorter name sorts first: "ab"
// sorts before "AbC", and "AB" equals "ab".
bool BasicIniConfig::ci_wless::operator()(std::wstring_view a, std::wstring_view b) const {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<std::uint32_t>(str::ToLowerChar(a[i]));
    const auto cb = static_cast<std::uint32_t>(str::ToLowerChar(b[i]));
    if (ca != cb) return ca < cb;
  }
  return a.size() < b.size();
}

bool BasicIniConfig::LoadFile(const std::wstring& path) {
  std::string bytes;
  if (!ReadFileBytes(path, bytes)) {
    fileName_.clear();
    return false;
  }
  Parse(bytes.data(), bytes.size());
  // Set only after Parse, because Parse empties fileName_.
  fileName_ = path;
  return true;
}

bool BasicIniConfig::LoadResource(const std::wstring& name, const std::wstring& /*type*/) {
  if (name.empty()) return false;
  QFile file(QStringLiteral(":/") + QString::fromStdWString(name));
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  // An empty or unreadable resource returns before Parse, so the earlier contents and file name
  // stay.
  if (bytes.isEmpty()) return false;
  Parse(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  return true;
}

std::wstring BasicIniConfig::ConvertValue(std::wstring value, bool& isBoolean) const {
  isBoolean = false;
  // Boolean words are matched before the quotes are stripped, so a quoted "yes" stays the text
  // yes.
  if (EqualsNoCase(value, L"yes") || EqualsNoCase(value, L"true")) {
    value = L"1";
    isBoolean = true;
  } else if (EqualsNoCase(value, L"no") || EqualsNoCase(value, L"false")) {
    value = L"0";
    isBoolean = true;
  }
  str::StripQuotes(value);
  // Substitution runs after quote stripping, over the map in ci_wless order, and each
  // replacement's output is searched by the variables that come later.
  for (const auto& [search, replacement] : variables_) str::ReplaceAll(value, search, replacement);
  return value;
}

void BasicIniConfig::Parse(const char* bytes, std::size_t length) {
  sectionList_.clear();
  sections_.clear();
  fileName_.clear();
  // A null buffer leaves the object empty rather than keeping the old data.
  if (bytes == nullptr) return;

  std::size_t position = 0;
  // Editors on other systems like to start UTF-8 text with a mark; kept, it
  // would hide the first header.
  if (length >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
      static_cast<unsigned char>(bytes[1]) == 0xBB &&
      static_cast<unsigned char>(bytes[2]) == 0xBF) {
    position = 3;
  }

  std::wstring section;
  KeyMap* keys = nullptr;  // the current section's, made on its first value
  ValueData* last = nullptr;
  std::string raw;
  std::wstring line, key, value;
  bool more = true;
  while (more) {
    more = str::ReadLine(bytes, length, position, raw);
    // The loop test reads more, which ReadLine has already set, so skipping an empty line still
    // ends the loop after the last one.
    if (raw.empty()) continue;
    if (!str::Utf8ToWide(raw, line)) continue;
    str::Trim(line);
    if (line.empty() || line[0] == L';' || line[0] == L'#') continue;

    if (line.size() >= 2 && line.front() == L'[' && line.back() == L']') {
      // "[]" names the empty section, the same one that holds keys before any header.
      section.assign(line, 1, line.size() - 2);
      str::Trim(section);
      sectionList_.push_back(section);
      // The section's map is made only on its first value, so a header with no keys adds to
      // sectionList_ only and Has and GetKeys find nothing under it.
      keys = nullptr;
      continue;
    }

    // This runs before the split, so with no '=' an escaped line feed can itself be the split
    // point: "key\nvalue" gives key and value.
    str::ReplaceAll(line, L"\\n", L"\n");

    if (line[0] == L'"') {
      // A continuation before any value is dropped. After a new header, last still points at the
      // previous section's value and appends there. The value's integer and real are not
      // recomputed, and std::map nodes do not move, so last stays valid across later inserts.
      if (last != nullptr) {
        bool isBoolean = false;
        last->text += ConvertValue(line, isBoolean);
      }
      continue;
    }

    // Only a line with no '=' splits at whitespace, so "a b=c" gives the key "a b".
    if (!str::SplitAt(line, L"=", key, value) && !str::SplitAt(line, L" \t\n\r", key, value)) {
      continue;
    }
    str::Trim(key);
    str::Trim(value);

    bool isBoolean = false;
    ValueData data;
    data.text = ConvertValue(std::move(value), isBoolean);

    // The alias is looked up case-blind with the trimmed section and key; the replacement is
    // stored as given.
    const auto alias = aliases_.find(section + key);
    if (alias != aliases_.end()) key = alias->second;

    // Example: "1.5" is real, "2" is integer, "0" and "0.0" are text because they read as zero,
    // and "yes" becomes "1" typed boolean.
    data.integer = str::ParseInt(data.text);
    data.real = str::NarrowToFloat(str::StringToFloat(data.text));
    if (isBoolean) {
      data.type = kBoolean;
    } else if (data.real != 0.0f && data.text.find(L'.') != std::wstring::npos) {
      data.type = kReal;
    } else if (data.integer != 0) {
      data.type = kInteger;
    } else {
      data.type = kText;
    }

    if (keys == nullptr) keys = &sections_[section];
    // A later spelling of a known key replaces its value under the first
    // spelling; lookups ignore case, so nobody can tell the difference.
    ValueData& slot = (*keys)[key];
    slot = std::move(data);
    last = &slot;
  }
}

// Both finds use ci_wless, so the section and the key match in any case.
const BasicIniConfig::ValueData* BasicIniConfig::Lookup(std::wstring_view section,
                                                        std::wstring_view key) const {
  const auto s = sections_.find(section);
  if (s == sections_.end()) return nullptr;
  const auto k = s->second.find(key);
  return k == s->second.end() ? nullptr : &k->second;
}

bool BasicIniConfig::Has(std::wstring_view section, std::wstring_view key) const {
  return Lookup(section, key) != nullptr;
}

bool BasicIniConfig::Find(std::wstring_view section, std::wstring_view key,
                          ValueData& value) const {
  const ValueData* found = Lookup(section, key);
  if (found == nullptr) return false;
  value = *found;
  return true;
}

std::wstring BasicIniConfig::Get(std::wstring_view section, std::wstring_view key,
                                 const std::wstring& defaultValue) const {
  const ValueData* found = Lookup(section, key);
  return found ? found->text : defaultValue;
}

std::wstring BasicIniConfig::GetOrEmpty(std::wstring_view section, std::wstring_view key) const {
  const ValueData* found = Lookup(section, key);
  return found ? found->text : std::wstring();
}

int BasicIniConfig::GetInt(std::wstring_view section, std::wstring_view key,
                           int defaultValue) const {
  const ValueData* found = Lookup(section, key);
  return found ? found->integer : defaultValue;
}

bool BasicIniConfig::GetBool(std::wstring_view section, std::wstring_view key,
                             bool defaultValue) const {
  const ValueData* found = Lookup(section, key);
  // This reads the integer, not the text: a key that is present with an integer reading of 0 gives
  // false, never the default.
  return found ? found->integer != 0 : defaultValue;
}

std::size_t BasicIniConfig::GetSections(std::vector<std::wstring>& list, bool append) const {
  if (!append) list.clear();
  list.insert(list.end(), sectionList_.begin(), sectionList_.end());
  // Every stored name except the empty one came from a header and is already listed, so only the
  // empty section can be appended here, and only when no "[]" header listed it.
  for (const auto& entry : sections_) {
    bool listed = false;
    for (const std::wstring& name : sectionList_) {
      if (name == entry.first) {
        listed = true;
        break;
      }
    }
    if (!listed) list.push_back(entry.first);
  }
  return list.size();
}

std::size_t BasicIniConfig::GetKeys(std::wstring_view section, std::vector<std::wstring>& list,
                                    bool append) const {
  if (!append) list.clear();
  const auto s = sections_.find(section);
  if (s != sections_.end()) {
    // Keys come out in ci_wless order, spelled as they were first stored.
    for (const auto& entry : s->second) list.push_back(entry.first);
  }
  return list.size();
}

void BasicIniConfig::SetVariable(const std::wstring& search, const std::wstring& replacement) {
  // Erase first: the map ignores case but the search does not, so the
  // latest spelling must be the one searched for.
  variables_.erase(search);
  variables_.emplace(search, replacement);
}

void BasicIniConfig::SetKeyAlias(const std::wstring& sectionAndKey,
                                 const std::wstring& replacementKey) {
  // A later alias for the same section + key, in any case, replaces the earlier one; only text
  // parsed afterwards is affected.
  aliases_.insert_or_assign(sectionAndKey, replacementKey);
}

}  // namespace config
