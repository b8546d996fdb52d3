#include "browse/UriList.h"

#include "core/Paths.h"
#include "core/TextCodec.h"

namespace browse {

using namespace core;

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only the text's ASCII letters are lower-cased, so the prefix must already be lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The path part of a local file URL, still escaped; false for anything else.
bool LocalPathPart(std::string_view url, std::string_view& path) {
  if (!StartsWithNoCase(url, "file:")) return false;
  std::string_view rest = url.substr(5);
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return false;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !(host.size() == 9 && StartsWithNoCase(host, "localhost"))) return false;
    rest.remove_prefix(slash);
  }
  if (rest.empty() || rest[0] != '/') return false;
  // A query or a fragment is not part of the name.
  const size_t end = rest.find_first_of("?#");
  path = rest.substr(0, end);
  return true;
}

bool PercentDecode(std::string_view text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // An escape needs two characters after the percent sign, so "%4" at the end refuses the
      // line.
      if (i + 2 >= text.size()) return false;
      const int hi = HexValue(text[i + 1]);
      const int lo = HexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return false;
      c = char(hi * 16 + lo);
      i += 2;
    }
    // A NUL byte, whether literal or decoded from "%00", refuses the whole line, since a file name
    // cannot hold one.
    if (c == '\0') return false;
    out.push_back(c);
  }
  return true;
}

}  // namespace

std::string FileNameToUrl(std::wstring_view path) {
  return "file://" + PercentEncodePath(text::FileNameFromWide(path));
}

std::string EncodeUriList(const std::vector<std::wstring>& paths) {
  std::string out;
  for (const std::wstring& path : paths) {
    out += FileNameToUrl(path);
    out += "\r\n";
  }
  return out;
}

UriListEntries DecodeUriList(std::string_view data) {
  UriListEntries result;
  std::string bytes;
  while (!data.empty()) {
    const size_t eol = data.find('\n');
    std::string_view line = data.substr(0, eol);
    // The last line needs no line end; a missing newline ends the loop after that line.
    data = eol == std::string_view::npos ? std::string_view() : data.substr(eol + 1);
    // Both LF and CR LF line ends are accepted.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    std::string_view path;
    // bytes is reused for every line; PercentDecode clears it first.
    if (!LocalPathPart(line, path) || !PercentDecode(path, bytes) || bytes.empty()) {
      ++result.refused;
      continue;
    }
    result.paths.push_back(text::FileNameToWide(bytes));
  }
  return result;
}

}  // namespace browse
