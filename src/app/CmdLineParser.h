// Splits a command line into its arguments, plain parameters and named
// options with values: the program's own command line and the one a second
// instance hands over.
//
// Grammar, per token after Tokenize (quote ", no limit):
//   - a token is an option when it starts with one of the option prefix
//     characters; the option text follows "--" when the token starts with a
//     doubled prefix, else it follows the single prefix character;
//   - the option text is split at its first "=", or when it has none at its
//     first ":"; the part before is the name, the part after the value;
//     without either, the whole text is the name and the value is empty;
//   - every other token is a parameter.
// So "-5" is the option "5", and "--a:b=c" is the option "a:b" with "c".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app {

namespace console {

// Characters that introduce an option on this platform. Only the hyphen:
// every absolute path starts with "/", so a slash must leave a token a
// parameter. Platforms without that clash add "/" here.
inline constexpr std::wstring_view kOptionPrefixes = L"-";

class CmdLineParser {
 public:
  explicit CmdLineParser(std::wstring_view optionPrefixes = kOptionPrefixes);

  // Unless append, empties the lists first. An empty command line adds
  // nothing and returns 0. With firstIsProgram the first token goes to the
  // arguments only (it is the program path). Returns the number of
  // arguments held afterwards.
  int Parse(const std::wstring& commandLine, bool append, bool firstIsProgram);

  // The parameter at index; a negative index counts from the end (-1 is the
  // last). The empty text when there is no such parameter.
  const std::wstring& GetParameter(int index) const;
  int GetParameterCount() const { return static_cast<int>(parameters_.size()); }

  // The position in the option lists of the nth (0-based) option of that
  // name. index, when given, is set to 0 first.
  bool FindOption(std::wstring_view name, int* index = nullptr, int nth = 0) const;
  bool HasOption(std::wstring_view name) const { return FindOption(name); }
  // The value of the first option of that name; the empty text when absent
  // or when it has no value.
  const std::wstring& GetOptionValue(std::wstring_view name) const;
  // The first option's value read as a C-locale number (leading blanks
  // skipped, the longest numeric prefix, 0 when there is none); the default
  // only when the option is absent, so "--x" without a value reads as 0.
  float GetOptionFloat(std::wstring_view name, float defaultValue) const;

  // Option names are compared exactly unless this is switched on.
  void SetCaseInsensitiveNames(bool on) { caseInsensitive_ = on; }

  const std::vector<std::wstring>& GetArguments() const { return arguments_; }
  const std::vector<std::wstring>& GetParameters() const { return parameters_; }
  const std::vector<std::wstring>& GetOptionNames() const { return optionNames_; }
  const std::vector<std::wstring>& GetOptionValues() const { return optionValues_; }

 private:
  bool IsOption(const std::wstring& token) const;
  void AddOption(const std::wstring& token);

  std::vector<std::wstring> arguments_;
  std::vector<std::wstring> parameters_;
  std::vector<std::wstring> optionNames_;
  std::vector<std::wstring> optionValues_;
  bool caseInsensitive_ = false;
  std::wstring prefixes_;
};

}  // namespace console

}  // namespace app
