// Reader for ini-style text: the boot ini, language files, tags.ini and the
// theme. It only reads; there is no writer.
//
// Grammar, line by line (a line ends at a line feed; carriage returns are
// dropped; a NUL ends the text; the last line needs no line feed):
//   - each line is UTF-8 of 1- to 3-byte forms; a line holding anything else
//     is skipped whole (Latin-1 text, 4-byte forms, overlong forms, encoded
//     surrogates). A UTF-8 byte-order mark at the start of the text is
//     skipped;
//   - lines are trimmed; empty lines and lines starting with ';' or '#' are
//     comments;
//   - "[name]" starts a section (name trimmed); keys before the first header
//     belong to the section with the empty name;
//   - "\n" (backslash, n) becomes a line feed;
//   - a line starting with '"' continues the last value stored: its text is
//     converted as below and appended, and the value's type stays;
//   - otherwise the line splits at its first '=', or when it has none at its
//     first blank, tab or line feed, into key and value, both trimmed;
//   - the value: "yes"/"true" become "1" and "no"/"false" "0" (any case,
//     typed boolean); one enclosing pair of quotes is dropped; the variables
//     are substituted (exact case, in variable order);
//   - a key alias registered for section + key renames the key;
//   - the value is stored with its integer and real reading (C locale) and
//     its type: boolean, else real when it has a '.' and reads as a nonzero
//     number, else integer when it reads as a nonzero integer, else text.
// Section and key names are compared without regard to case (fixed table).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace config {

class BasicIniConfig {
 public:
  enum ValueType : int { kText = 0, kInteger = 1, kReal = 2, kBoolean = 3 };

  struct ValueData {
    std::wstring text;
    int integer = 0;
    float real = 0.0f;
    int type = kText;
  };

  // Orders names by their characters lower-cased through the fixed case
  // table, so names differing only in case are the same section or key.
  struct ci_wless {
    using is_transparent = void;
    bool operator()(std::wstring_view a, std::wstring_view b) const;
  };

  using KeyMap = std::map<std::wstring, ValueData, ci_wless>;
  using SectionMap = std::map<std::wstring, KeyMap, ci_wless>;

  // Reads the whole file and parses it. When it cannot be read (missing, a
  // folder, a FIFO, no permission) the file name is emptied and false
  // returned; what was parsed before stays.
  bool LoadFile(const std::wstring& path);
  // Parses the Qt resource ":/<name>". type is kept for callers that name a
  // resource kind; it is not used here. False when missing or empty.
  bool LoadResource(const std::wstring& name, const std::wstring& type = std::wstring());
  // Clears sections, section list and file name (variables and aliases
  // stay), then parses. Never fails: lines outside the grammar are skipped.
  void Parse(const char* bytes, std::size_t length);

  bool Has(std::wstring_view section, std::wstring_view key) const;
  bool Find(std::wstring_view section, std::wstring_view key, ValueData& value) const;
  std::wstring Get(std::wstring_view section, std::wstring_view key,
                   const std::wstring& defaultValue) const;
  std::wstring GetOrEmpty(std::wstring_view section, std::wstring_view key) const;
  int GetInt(std::wstring_view section, std::wstring_view key, int defaultValue) const;
  bool GetBool(std::wstring_view section, std::wstring_view key, bool defaultValue) const;

  // The section names in header order (a repeated header again), then the
  // names of stored sections missing from that list (such as the empty
  // name). The list is emptied first unless append. Returns its size.
  std::size_t GetSections(std::vector<std::wstring>& list, bool append = false) const;
  // The keys of a section in map order; nothing added for an unknown one.
  std::size_t GetKeys(std::wstring_view section, std::vector<std::wstring>& list,
                      bool append = false) const;

  // Substituted into every value parsed afterwards.
  void SetVariable(const std::wstring& search, const std::wstring& replacement);
  // sectionAndKey is the section name and the key joined with nothing
  // between them ("Main" + "ButtonPlay").
  void SetKeyAlias(const std::wstring& sectionAndKey, const std::wstring& replacementKey);
  void ClearKeyAliases() { aliases_.clear(); }

  // Path of the last file loaded; empty after a resource or a bare Parse.
  const std::wstring& GetFileName() const { return fileName_; }

 private:
  const ValueData* Lookup(std::wstring_view section, std::wstring_view key) const;
  std::wstring ConvertValue(std::wstring value, bool& isBoolean) const;

  std::wstring fileName_;
  std::vector<std::wstring> sectionList_;
  SectionMap sections_;
  std::map<std::wstring, std::wstring, ci_wless> variables_;
  std::map<std::wstring, std::wstring, ci_wless> aliases_;
};

}  // namespace config
