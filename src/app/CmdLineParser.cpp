/*
 * Splits a command line into quoted tokens and sorts them into three lists. Every token is kept as
 * an argument. A token whose first character is an option prefix becomes a name and value pair,
 * stored at the same index in two parallel lists; any other token becomes a parameter. Lookups
 * return a shared empty text when nothing matches, so callers can hold a reference without a null
 * check.
 */
#include "app/CmdLineParser.h"

#include "core/StrUtils.h"

namespace app {

using namespace core;

namespace console {
namespace {

const std::wstring& EmptyText() {
  // A static, so the reference returned by the getters stays valid after the call.
  static const std::wstring empty;
  return empty;
}

}  // namespace

CmdLineParser::CmdLineParser(std::wstring_view optionPrefixes) : prefixes_(optionPrefixes) {}

bool CmdLineParser::IsOption(const std::wstring& token) const {
  // An empty token is never an option.
  return !token.empty() && prefixes_.find(token[0]) != std::wstring::npos;
}

void CmdLineParser::AddOption(const std::wstring& token) {
  // "--name" loses both hyphens, "-name" (or "/name") one character.
  const std::size_t skip = (token.size() >= 2 && token[0] == L'-' && token[1] == L'-') ? 2 : 1;
  const std::wstring_view text = std::wstring_view(token).substr(skip);
  // "=" wins over an earlier ":", so "-a:b=c" is named "a:b" with value "c".
  std::size_t split = text.find(L'=');
  if (split == std::wstring_view::npos) split = text.find(L':');
  if (split == std::wstring_view::npos) {
    optionNames_.emplace_back(text);
    // An empty value keeps the name and value lists aligned by index.
    optionValues_.emplace_back();
  } else {
    optionNames_.emplace_back(text.substr(0, split));
    optionValues_.emplace_back(text.substr(split + 1));
  }
}

int CmdLineParser::Parse(const std::wstring& commandLine, bool append, bool firstIsProgram) {
  if (!append) {
    arguments_.clear();
    parameters_.clear();
    optionNames_.clear();
    optionValues_.clear();
  }
  if (commandLine.empty()) return 0;
  std::vector<std::wstring> tokens;
  str::Tokenize(commandLine, tokens, 0, L'"');
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    arguments_.push_back(tokens[i]);
    // The program path stays in the arguments but is never read as an option or a parameter.
    if (i == 0 && firstIsProgram) continue;
    if (IsOption(tokens[i])) {
      AddOption(tokens[i]);
    } else {
      parameters_.push_back(tokens[i]);
    }
  }
  return static_cast<int>(arguments_.size());
}

const std::wstring& CmdLineParser::GetParameter(int index) const {
  const long long size = static_cast<long long>(parameters_.size());
  // With three parameters, -1 gives 2 and -4 gives -1, which returns the empty text; long long
  // keeps the negation of the lowest int from overflowing.
  const long long at = index < 0 ? size + index : index;
  if (at < 0 || at >= size) return EmptyText();
  return parameters_[static_cast<std::size_t>(at)];
}

bool CmdLineParser::FindOption(std::wstring_view name, int* index, int nth) const {
  if (index != nullptr) *index = 0;
  if (nth < 0) return false;
  int seen = 0;
  for (std::size_t i = 0; i < optionNames_.size(); ++i) {
    const bool same =
        caseInsensitive_ ? str::CompareNoCase(optionNames_[i], name) == 0 : optionNames_[i] == name;
    // seen counts only matching names: for names a, b, a and nth 1, the match is at index 2.
    if (same && seen++ == nth) {
      if (index != nullptr) *index = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

const std::wstring& CmdLineParser::GetOptionValue(std::wstring_view name) const {
  int index = 0;
  return FindOption(name, &index) ? optionValues_[static_cast<std::size_t>(index)] : EmptyText();
}

float CmdLineParser::GetOptionFloat(std::wstring_view name, float defaultValue) const {
  int index = 0;
  if (!FindOption(name, &index)) return defaultValue;
  // The value is read in double precision, then narrowed to float.
  return str::NarrowToFloat(str::StringToFloat(optionValues_[static_cast<std::size_t>(index)]));
}

}  // namespace console

}  // namespace app
