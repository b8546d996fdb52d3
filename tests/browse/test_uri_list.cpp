#include <gtest/gtest.h>

#include "browse/UriList.h"
#include "core/TextCodec.h"

using namespace core;
using namespace browse;

using browse::DecodeUriList;
using browse::EncodeUriList;

namespace {

// Builds a wide path from raw bytes, so non-UTF-8 names such as a lone 0xE9 can be tested.
std::wstring Name(std::string_view bytes) { return text::FileNameToWide(bytes); }

TEST(UriList, EncodesBytesExactly) {
  const std::string encoded = EncodeUriList(
      {L"/music/a b#1%.wav", Name("/m/caf\xC3\xA9"), Name("/m/raw\xE9"), L"/x/~y_z-1.flac"});
  // Space, '#' and '%' are escaped as %20, %23 and %25; '~', '_' and '-' stay literal. Each
  // multi-byte character is escaped byte by byte, and every line ends in CRLF.
  EXPECT_EQ(encoded,
            "file:///music/a%20b%231%25.wav\r\n"
            "file:///m/caf%C3%A9\r\n"
            "file:///m/raw%E9\r\n"
            "file:///x/~y_z-1.flac\r\n");
  EXPECT_EQ(EncodeUriList({}), "");
}

TEST(UriList, RoundTripKeepsEveryByte) {
  // One name holding every byte from 1 to 255 except '/'.
  std::string all = "/t/";
  for (int b = 1; b < 256; ++b)
    if (b != '/') all.push_back(char(b));
  const std::vector<std::wstring> names = {Name(all), Name("/m/raw\xE9\xFF"), L"/"};
  const auto decoded = DecodeUriList(EncodeUriList(names));
  EXPECT_EQ(decoded.paths, names);
  EXPECT_EQ(decoded.refused, 0);
  // Converting back to bytes must give the exact original bytes, not only an equal wide string.
  EXPECT_EQ(text::FileNameFromWide(decoded.paths[0]), all);
}

TEST(UriList, ReadsOnlyLocalAbsoluteFileUrls) {
  struct Case {
    const char* line;
    const wchar_t* path;  // null: refused
  } cases[] = {
      {"file:///a/b.wav", L"/a/b.wav"},
      {"file://localhost/a/b.wav", L"/a/b.wav"},
      {"FILE://LocalHost/a", L"/a"},
      {"file:/a/b", L"/a/b"},
      {"file:///a/b%20c?x=1#frag", L"/a/b c"},
      {"file://otherhost/a", nullptr},
      {"file://localhostx/a", nullptr},
      {"http://example.com/a.wav", nullptr},
      {"a/b.wav", nullptr},
      {"/a/b.wav", nullptr},
      {"file:a/b", nullptr},
      {"file://", nullptr},
      {"file:///a%00b", nullptr},
      {"file:///a%zz", nullptr},
      {"file:///a%4", nullptr},
      {"file://localhost", nullptr},
  };
  // Each refused line must add exactly one to `refused`. Accepted forms include an empty or
  // "localhost" host in any letter case, a single-slash "file:/" form, and dropped query and
  // fragment parts. Refused forms include other hosts, non-file schemes, relative or bare paths,
  // an empty path, %00, and bad or cut-off escapes.
  for (const Case& c : cases) {
    const auto decoded = DecodeUriList(c.line);
    if (c.path) {
      ASSERT_EQ(decoded.paths.size(), 1u) << c.line;
      EXPECT_EQ(decoded.paths[0], c.path) << c.line;
    } else {
      EXPECT_TRUE(decoded.paths.empty()) << c.line;
      EXPECT_EQ(decoded.refused, 1) << c.line;
    }
  }
}

// Comment and blank lines are not counted as refused. LF and CRLF both end a line, and a last line
// with no line ending is still read.
TEST(UriList, SkipsCommentsAndBlankLinesKeepsOrder) {
  const auto decoded =
      DecodeUriList("# from a file manager\r\nfile:///one\n\r\nhttp://x/y\r\nfile:///two");
  EXPECT_EQ(decoded.paths, (std::vector<std::wstring>{L"/one", L"/two"}));
  EXPECT_EQ(decoded.refused, 1);
}

}  // namespace
