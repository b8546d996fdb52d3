// The text/uri-list form of file names, both ways, byte-exact.
//
// Writing gives one "file://" URL per name, each byte of the name's exact
// file-system bytes percent-encoded unless it is an unreserved character or
// "/", every line ended by CR LF. Reading keeps only local absolute file
// URLs ("file:///path", "file://localhost/path" or "file:/path"),
// percent-decodes them to bytes and maps those losslessly to wide text, so
// a name that is not UTF-8 survives a round trip. Comment lines ("#...")
// and blank lines are skipped; every other line that is not such a URL
// (another scheme, another host, a relative path, a bad escape, a NUL byte,
// an empty name) is refused and counted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace browse {

inline constexpr char kUriListMimeType[] = "text/uri-list";

// Any wide name; names are made absolute by the caller.
std::string EncodeUriList(const std::vector<std::wstring>& paths);
// One name as a file URL, without the line end.
std::string FileNameToUrl(std::wstring_view path);

struct UriListEntries {
  std::vector<std::wstring> paths;  // in list order
  int refused = 0;                  // lines that were not local file URLs
};

UriListEntries DecodeUriList(std::string_view data);

}  // namespace browse
