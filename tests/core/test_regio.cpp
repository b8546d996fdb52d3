/*
 * Tests RegIO, which turns slash-separated paths with a named root into a root plus a backslash
 * path and reads string values under that key. LookupRoot splits the root off a path. Open, Close
 * and ReadString record their outcome in GetLastError. One value under the shell-folders key is
 * answered from the XDG user-dirs file rather than from a stored value.
 */
#include "core/RegIO.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/TextCodec.h"
#include "support/TestSupport.h"

using namespace core;

namespace {

// Written with forward slashes; Open turns them into backslashes, as the GetPath check below
// shows.
const wchar_t kShellFolders[] =
    L"HKCU/Software/Microsoft/Windows/CurrentVersion/Explorer/User Shell Folders";
const wchar_t kDownloads[] = L"{374DE290-123F-4565-9164-39C4925E467B}";

// A root name counts only when a separator or the end of the string follows it, so "HKCUx/y" and
// "configuration/x" give kNoRoot and leave the path untouched. On a match the name and one
// separator are removed and the remaining slashes become backslashes, as "hkcu/Software/Quorvel"
// becoming "Software\\Quorvel" shows.
TEST(RegIO, LookupRootNeedsASeparatorAfterTheName) {
  struct Case {
    const wchar_t* path;
    RegIO::Root root;
    const wchar_t* rest;
  } cases[] = {
      {L"hkcu/Software/Quorvel", RegIO::kCurrentUser, L"Software\\Quorvel"},
      {L"users/x", RegIO::kUsers, L"x"},
      {L"user/x", RegIO::kCurrentUser, L"x"},
      {L"HKEY_USERS\\S-1/a", RegIO::kUsers, L"S-1\\a"},
      {L"HKU", RegIO::kUsers, L""},
      {L"Machine/", RegIO::kLocalMachine, L""},
      {L"HKCC/x", RegIO::kCurrentConfig, L"x"},
      {L"HKCUx/y", RegIO::kNoRoot, L"HKCUx/y"},
      {L"configuration/x", RegIO::kNoRoot, L"configuration/x"},
      {L"HK", RegIO::kNoRoot, L"HK"},
      {L"", RegIO::kNoRoot, L""},
  };
  for (const Case& c : cases) {
    // LookupRoot rewrites its argument in place, so each case works on a copy.
    std::wstring path = c.path;
    EXPECT_EQ(RegIO::LookupRoot(path), c.root) << text::WideToUtf8(c.path);
    EXPECT_EQ(path, c.rest) << text::WideToUtf8(c.path);
  }
}

TEST(RegIO, OpenAndCloseKeepTheLastError) {
  RegIO reg;
  // Neither Close nor ReadString needs an open key: Close reports false and ReadString falls back
  // to the default.
  EXPECT_FALSE(reg.Close());
  EXPECT_EQ(reg.ReadString(kDownloads, L"default", 1024), L"default");

  ASSERT_TRUE(
      reg.Open(L"hkcu/software/microsoft/windows/currentversion/explorer/"
               L"user shell folders"));
  EXPECT_EQ(reg.GetRoot(), RegIO::kCurrentUser);
  EXPECT_EQ(reg.GetPath(),
            L"software\\microsoft\\windows\\currentversion\\explorer\\user shell folders");

  // An unknown root changes nothing.
  EXPECT_FALSE(reg.Open(L"nowhere/Software"));
  EXPECT_TRUE(reg.IsOpen());
  EXPECT_EQ(reg.GetLastError(), RegIO::kSuccess);

  // An unknown value keeps the key; an unknown key under a known root closes it.
  EXPECT_EQ(reg.ReadString(L"Personal", L"d", 1024), L"d");
  EXPECT_EQ(reg.GetLastError(), RegIO::kFileNotFound);
  // A failed Open under a recognised root drops the key opened before it, so a second Close again
  // reports false.
  EXPECT_FALSE(reg.Open(L"HKLM/Software/Quorvel"));
  EXPECT_EQ(reg.GetLastError(), RegIO::kFileNotFound);
  EXPECT_FALSE(reg.IsOpen());
  EXPECT_FALSE(reg.Close());
}

TEST(RegIO, DownloadsFolderComesFromTheUserDirectories) {
  // The directory name holds the UTF-8 bytes of a non-ASCII letter, so the expected value goes
  // through FileNameToWide rather than a plain widening.
  testsupport::TempDir dir;
  const std::string downloads = dir.File("Fetched \xC3\xA4 files");
  std::filesystem::create_directories(downloads);
  dir.Write("user-dirs.dirs", "# written by the test\nXDG_DOWNLOAD_DIR=\"" + downloads + "\"\n");
  // The variable is saved so it can be restored, or unset, once the test ends.
  const char* saved = getenv("XDG_CONFIG_HOME");
  const std::string savedValue = saved ? saved : "";
  setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);

  RegIO reg;
  ASSERT_TRUE(reg.Open(kShellFolders));
  const std::wstring expected = text::FileNameToWide(downloads);
  EXPECT_EQ(reg.ReadString(kDownloads, L"", 1024), expected);
  EXPECT_EQ(reg.GetLastError(), RegIO::kSuccess);

  // Exactly maxLength characters fit; one more gives the default.
  const int length = static_cast<int>(expected.size());
  EXPECT_EQ(reg.ReadString(kDownloads, L"", length), expected);
  EXPECT_EQ(reg.ReadString(kDownloads, L"too long", length - 1), L"too long");
  EXPECT_EQ(reg.GetLastError(), RegIO::kMoreData);

  if (saved)
    setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
