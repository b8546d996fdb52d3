#include "core/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/FileIO.h"
#include "core/TextCodec.h"
#include "support/TestSupport.h"

using namespace core;

namespace {

std::wstring W(const std::string& path) { return text::FileNameToWide(path); }

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Every case is a folder path that something here may be asked to write in,
// but cannot: a read-only folder (only meaningful when not root) and a
// read-only file system that refuses root as well.
std::vector<std::string> UnwritableFolders(const testsupport::TempDir& dir) {
  std::vector<std::string> folders = {"/proc/"};
  if (::geteuid() != 0) {
    const std::string ro = dir.File("readonly/");
    ::mkdir(ro.c_str(), 0500);
    folders.push_back(ro);
  }
  return folders;
}

}  // namespace

TEST(Paths, TextOperations) {
  struct Case {
    std::wstring in, normalized, ensured, stripped, folder, name, ext;
  } cases[] = {
      {L"/a/b.mp3", L"/a/b.mp3", L"/a/b.mp3/", L"/a/b.mp3", L"/a/", L"b.mp3", L"mp3"},
      {L"/a.mp3", L"/a.mp3", L"/a.mp3/", L"/a.mp3", L"/", L"a.mp3", L"mp3"},
      {L"//a///b//", L"/a/b/", L"//a///b//", L"//a///b", L"/a/b/", L"", L"def"},
      {L"/", L"/", L"/", L"/", L"/", L"", L"def"},
      {L"///", L"/", L"///", L"/", L"/", L"", L"def"},
      {L"", L"", L"/", L"", L"", L"", L"def"},
      {L"x.flac", L"x.flac", L"x.flac/", L"x.flac", L"", L"x.flac", L"flac"},
      {L"rel/dir/", L"rel/dir/", L"rel/dir/", L"rel/dir", L"rel/dir/", L"", L"def"},
      // "\" and ":" are ordinary name characters.
      {L"/m\\n:o.ogg", L"/m\\n:o.ogg", L"/m\\n:o.ogg/", L"/m\\n:o.ogg", L"/", L"m\\n:o.ogg",
       L"ogg"},
      {L"C:\\x.wav", L"C:\\x.wav", L"C:\\x.wav/", L"C:\\x.wav", L"", L"C:\\x.wav", L"wav"},
      // A dot in a parent folder is not the file's extension.
      {L"/a.d/readme", L"/a.d/readme", L"/a.d/readme/", L"/a.d/readme", L"/a.d/", L"readme",
       L"def"},
      {L"/a/name.", L"/a/name.", L"/a/name./", L"/a/name.", L"/a/", L"name.", L""},
      {L"/a/b.MP3 \t", L"/a/b.MP3 \t", L"/a/b.MP3 \t/", L"/a/b.MP3 \t", L"/a/", L"b.MP3", L"MP3"},
      {L"/a/.hidden", L"/a/.hidden", L"/a/.hidden/", L"/a/.hidden", L"/a/", L".hidden", L"hidden"},
      {L"/a b/c d.e f", L"/a b/c d.e f", L"/a b/c d.e f/", L"/a b/c d.e f", L"/a b/", L"c d.e f",
       L"e f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(text::WideToUtf8(c.in));
    std::wstring s = c.in;
    NormalizePathSeparators(s);
    EXPECT_EQ(s, c.normalized);
    s = c.in;
    EnsureTrailingSeparator(s);
    EXPECT_EQ(s, c.ensured);
    s = c.in;
    StripTrailingSeparators(s);
    EXPECT_EQ(s, c.stripped);
    EXPECT_EQ(GetFolderPart(c.in), c.folder);
    EXPECT_EQ(GetFileNamePart(c.in), c.name);
    EXPECT_EQ(GetFileExtension(c.in, L"def"), c.ext);
    EXPECT_EQ(GetDriveLetter(c.in, true), 0);
  }
}

TEST(Paths, AppPath) {
  struct Case {
    std::wstring exe, relative, result;
  } cases[] = {
      {L"/opt/quorvel/bin/quorvel", L"themes/ridiv", L"/opt/quorvel/bin/themes/ridiv"},
      {L"/opt//q/quorvel", L"/profiles", L"/opt/q/profiles"},
      {L"/quorvel", L"quorvelboot.ini", L"/quorvelboot.ini"},
      {L"quorvel", L"quorvelboot.ini", L"./"},
  };
  for (const Case& c : cases) {
    SetExecutablePathOverride(c.exe);
    EXPECT_EQ(GetAppPath(c.relative), c.result);
  }
  SetExecutablePathOverride(L"");
  // Without an override the folder is this test program's own.
  const std::wstring own = GetAppPath(L"");
  EXPECT_EQ(own.front(), L'/');
  EXPECT_EQ(own.back(), L'/');
  EXPECT_TRUE(IsDirectory(own));
}

TEST(Paths, ExistenceAndKind) {
  testsupport::TempDir dir;
  dir.Write("f.mp3", "x");
  ::mkdir(dir.File("d").c_str(), 0700);
  ::mkfifo(dir.File("p.mp3").c_str(), 0600);
  ::symlink(dir.File("d").c_str(), dir.File("link").c_str());
  ::symlink(dir.File("nowhere").c_str(), dir.File("dangling").c_str());
  struct Case {
    std::string path;
    bool exists, file, folder;
  } cases[] = {
      {dir.File("f.mp3"), true, true, false},
      {dir.File("f.mp3/"), false, false, false},
      {dir.File("d"), true, false, true},
      {dir.File("d/"), true, false, true},
      {dir.File("link"), true, false, true},
      {dir.File("p.mp3"), true, false, false},
      {dir.File("dangling"), false, false, false},
      {dir.File("missing"), false, false, false},
      {"/", true, false, true},
      {"/dev/null", true, false, false},
      {"", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(PathExists(W(c.path)), c.exists);
    EXPECT_EQ(IsFile(W(c.path)), c.file);
    EXPECT_EQ(IsDirectory(W(c.path)), c.folder);
  }
}

TEST(Paths, CreateFolderPath) {
  testsupport::TempDir dir;
  // Every missing level of an absolute path is made.
  const std::string deep = dir.File("a/b c/d/");
  ASSERT_TRUE(CreateFolderPath(W(deep)));
  for (const char* level : {"a", "a/b c", "a/b c/d"}) EXPECT_TRUE(IsDirectory(W(dir.File(level))));
  EXPECT_TRUE(CreateFolderPath(W(deep)));  // already there

  // Without a trailing "/" the last component is taken for a file name.
  ASSERT_TRUE(CreateFolderPath(W(dir.File("x/y"))));
  EXPECT_TRUE(IsDirectory(W(dir.File("x"))));
  EXPECT_FALSE(PathExists(W(dir.File("x/y"))));

  // Doubled separators are harmless.
  ASSERT_TRUE(CreateFolderPath(W(dir.path() + "//p//q/")));
  EXPECT_TRUE(IsDirectory(W(dir.File("p/q"))));

  // A file in the way, and folders nobody may write in.
  dir.Write("file", "x");
  EXPECT_FALSE(CreateFolderPath(W(dir.File("file/sub/"))));
  for (const std::string& folder : UnwritableFolders(dir)) {
    SCOPED_TRACE(folder);
    EXPECT_FALSE(CreateFolderPath(W(folder + "quorvel-new/level/")));
  }
  EXPECT_FALSE(CreateFolderPath(L""));
}

TEST(Paths, TestCreateFile) {
  testsupport::TempDir dir;
  EXPECT_TRUE(TestCreateFile(W(dir.File("quorvel.tmp"))));
  EXPECT_FALSE(Exists(dir.File("quorvel.tmp")));

  EXPECT_FALSE(TestCreateFile(W(dir.File("missing/quorvel.tmp"))));
  EXPECT_FALSE(Exists(dir.File("missing")));
  for (const std::string& folder : UnwritableFolders(dir)) {
    SCOPED_TRACE(folder);
    EXPECT_FALSE(TestCreateFile(W(folder + "quorvel.tmp")));
  }

  // A link planted under the test name must not let the test truncate the
  // file it points at.
  const std::string precious = dir.Write("precious", "keep me");
  ::symlink(precious.c_str(), dir.File("link.tmp").c_str());
  EXPECT_FALSE(TestCreateFile(W(dir.File("link.tmp"))));
  std::string content;
  ASSERT_TRUE(ReadFileBytes(W(precious), content));
  EXPECT_EQ(content, "keep me");
}

TEST(Paths, SizeOfAFileBeyondFourGiB) {
  testsupport::TempDir dir;
  const std::string path = dir.File("sparse.wav");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const int64_t fiveGiB = int64_t{5} << 30;
  const bool sized = ::ftruncate(fd, fiveGiB) == 0 && ::pwrite(fd, "Z", 1, fiveGiB - 1) == 1;
  ::close(fd);
  if (!sized) GTEST_SKIP() << "the temporary folder cannot hold a sparse 5 GiB file";

  uint64_t size = 0;
  ASSERT_TRUE(GetFileSize32(W(path), size));
  EXPECT_EQ(size, static_cast<uint64_t>(fiveGiB));

  FileIO f;
  ASSERT_TRUE(f.Open(W(path), false));
  EXPECT_EQ(f.Size(), fiveGiB);
  ASSERT_TRUE(f.Seek(-1, FileIO::kEnd));
  EXPECT_EQ(f.Tell(), fiveGiB - 1);
  EXPECT_TRUE(f.CompareAt("Z", 1, true));

  size = 7;
  EXPECT_FALSE(GetFileSize32(W(dir.File("missing")), size));
  EXPECT_EQ(size, 0u);
  EXPECT_FALSE(GetFileSize32(W(dir.path()), size));
}

TEST(Paths, FileTimes) {
  testsupport::TempDir dir;
  const std::string path = dir.Write("t.mp3", "x");
  // 2020-01-01 00:00:00.5 UTC written, 2021-01-01 00:00:00 UTC read.
  const struct timespec set[2] = {{1609459200, 0}, {1577836800, 500000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), set, 0), 0);

  fileTimes_t t;
  ASSERT_TRUE(GetFileTimes(t, W(path)));
  EXPECT_EQ(t.GetModified().GetFileTime(), 132223104005000000ULL);
  EXPECT_EQ(t.GetAccessed().GetFileTime(), 132539328000000000ULL);
  EXPECT_TRUE(t.GetCreated().utc && t.GetAccessed().utc && t.GetModified().utc);
  // A birth time is only there when the file system keeps one; it is never
  // invented from another time.
  if (t.GetCreated().IsSet()) {
    EXPECT_GT(t.GetCreated().ticks, 132539328000000000ULL);
  }

  fileTimes_t untouched;
  untouched.modified.ticks = 42;
  EXPECT_FALSE(GetFileTimes(untouched, W(dir.path())));
  EXPECT_FALSE(GetFileTimes(untouched, W(dir.File("missing"))));
  EXPECT_EQ(untouched.modified.ticks, 42u);

  EXPECT_EQ(FileTimeFromUnix(0, 0), kFileTimeUnixEpoch);
  EXPECT_EQ(FileTimeFromUnix(-11644473601LL, 0), 0u);
  EXPECT_EQ(FileTimeToUnixSeconds(132223104005000000ULL), 1577836800);
}

TEST(Paths, ToLocalFileTime) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  ::setenv("TZ", "XST-2", 1);  // two hours east of UTC, no daylight saving
  ::tzset();

  fileTime_t t{FileTimeFromUnix(1577836800, 0), true};
  ASSERT_TRUE(ToLocalFileTime(t));
  EXPECT_FALSE(t.utc);
  EXPECT_EQ(t.ticks, FileTimeFromUnix(1577836800 + 7200, 0));
  ASSERT_TRUE(ToLocalFileTime(t));  // already local: no second shift
  EXPECT_EQ(t.ticks, FileTimeFromUnix(1577836800 + 7200, 0));

  // An unknown time stays unknown instead of turning into 1601 plus a zone.
  fileTime_t unset;
  ASSERT_TRUE(ToLocalFileTime(unset));
  EXPECT_FALSE(unset.IsSet());
  EXPECT_FALSE(unset.utc);

  if (old) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

// A name that is not valid UTF-8 survives listing, open, read and the other
// queries, because every call converts it back to the very same bytes.
TEST(Paths, NonUtf8NameSurvivesListAndOpen) {
  testsupport::TempDir dir;
  const std::string bytes = "caf\xE9 \xFF.mp3";
  dir.Write(bytes, "payload");
  dir.Write("other.flac", "");
  ::mkdir(dir.File("sub").c_str(), 0700);

  std::vector<FolderEntry> seen;
  ASSERT_TRUE(ForEachFolderEntry(W(dir.path()), [&](const FolderEntry& e) {
    seen.push_back(e);
    return true;
  }));
  ASSERT_EQ(seen.size(), 3u);
  const FolderEntry* odd = nullptr;
  for (const FolderEntry& e : seen) {
    if (e.name.find(L'\xDCE9') != std::wstring::npos) odd = &e;
    if (e.name == L"sub") {
      EXPECT_EQ(e.kind, FolderEntry::kFolder);
    }
    if (e.name == L"other.flac") {
      EXPECT_EQ(e.kind, FolderEntry::kFile);
    }
  }
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->kind, FolderEntry::kFile);
  EXPECT_EQ(odd->size, 7u);
  EXPECT_TRUE(odd->times.modified.IsSet());

  const std::wstring full = W(dir.path()) + L"/" + odd->name;
  EXPECT_EQ(GetFileExtension(full, L""), L"mp3");
  EXPECT_TRUE(IsFile(full));
  std::string content;
  ASSERT_TRUE(ReadFileBytes(full, content));
  EXPECT_EQ(content, "payload");
  FileIO f;
  EXPECT_TRUE(f.Open(full, true));
  uint64_t size = 0;
  EXPECT_TRUE(GetFileSize32(full, size));
  EXPECT_EQ(size, 7u);

  // Visiting stops when asked; a missing folder is a failure, not an empty one.
  int visits = 0;
  EXPECT_TRUE(ForEachFolderEntry(W(dir.path()), [&](const FolderEntry&) { return ++visits < 2; }));
  EXPECT_EQ(visits, 2);
  EXPECT_FALSE(ForEachFolderEntry(W(dir.File("missing")), [](const FolderEntry&) { return true; }));
  EXPECT_FALSE(
      ForEachFolderEntry(W(dir.File("other.flac")), [](const FolderEntry&) { return true; }));
}
