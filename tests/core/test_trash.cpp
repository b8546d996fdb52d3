// The trash writer on its own, in a private data folder: what lands in
// files/ and info/, what stays where it was, and which trash a mount's top
// folder gives.
#include "core/Trash.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Paths.h"
#include "core/TextCodec.h"
#include "support/TestSupport.h"

using namespace core;

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(dir)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// HOME and XDG_DATA_HOME point into a private folder, so no test ever
// touches the real trash.
testsupport::TempDir* g_home = nullptr;

class TrashHome : public ::testing::Environment {
 public:
  void SetUp() override {
    g_home = new testsupport::TempDir;
    std::filesystem::create_directories(g_home->File(".local/share"));
    ::setenv("HOME", g_home->path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", g_home->File(".local/share").c_str(), 1);
  }
  void TearDown() override {
    delete g_home;
    g_home = nullptr;
  }
};

const auto* const kTrashHome = ::testing::AddGlobalTestEnvironment(new TrashHome);

class TrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    trash = g_home->File(".local/share/Trash");
    work = g_home->File("music") + "/";
    std::filesystem::create_directories(work + "album/disc");
  }
  void TearDown() override {
    ::setenv("XDG_DATA_HOME", g_home->File(".local/share").c_str(), 1);
    std::filesystem::remove_all(work);
    std::filesystem::remove_all(trash);
  }
  // The information file of `name` in the trash, with the date checked and
  // taken out.
  std::string Info(const std::string& name) {
    const std::string text = ReadAll(trash + "/info/" + name + ".trashinfo");
    static const std::regex date("DeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n$");
    EXPECT_TRUE(std::regex_search(text, date)) << text;
    return text.substr(0, text.find("DeletionDate="));
  }
  std::string Path(const std::string& tail) {
    return "[Trash Info]\nPath=" + PercentEncodePath(work) + tail + "\n";
  }

  std::string trash, work;
};

TEST(Trash, PathIsPercentEncodedBytes) {
  const struct {
    std::string path, encoded;
  } cases[] = {
      {"/m/A-z_0.~/x", "/m/A-z_0.~/x"},
      {"/m/caf\xE9 b%#?.mp3", "/m/caf%E9%20b%25%23%3F.mp3"},
      {"/m/b\xC3\xA4nd\xFF\x01", "/m/b%C3%A4nd%FF%01"},
  };
  for (const auto& c : cases) EXPECT_EQ(PercentEncodePath(c.path), c.encoded) << c.path;
}

// Every kind of name goes whole, each with its own information file; a
// name already in the trash gets another; the source is gone.
TEST_F(TrashTest, FilesLinksAndFoldersGoWithTheirInformation) {
  const std::string odd = "caf\xE9 take.wav";  // not UTF-8
  Put(work + odd, "odd bytes");
  ASSERT_EQ(MoveToTrash(work + odd), 0);
  EXPECT_FALSE(Exists(work + odd));
  EXPECT_EQ(ReadAll(trash + "/files/" + odd), "odd bytes");
  EXPECT_EQ(Info(odd), Path("caf%E9%20take.wav"));

  // The same name again, from another folder: a name of its own.
  Put(work + "album/" + odd, "second");
  ASSERT_TRUE(DeleteToRecycleBin(text::FileNameToWide(work + "album/" + odd)));
  EXPECT_EQ(ReadAll(trash + "/files/caf\xE9 take.2.wav"), "second");
  EXPECT_EQ(Info("caf\xE9 take.2.wav"), Path("album/caf%E9%20take.wav"));
  EXPECT_EQ(ReadAll(trash + "/files/" + odd), "odd bytes") << "the first stays";

  // A link goes itself; what it points at stays.
  Put(work + "target.wav", "target");
  ASSERT_EQ(::symlink("target.wav", (work + "link.wav").c_str()), 0);
  ASSERT_EQ(MoveToTrash(work + "link.wav"), 0);
  char linked[64] = {};
  ASSERT_GT(::readlink((trash + "/files/link.wav").c_str(), linked, sizeof linked - 1), 0);
  EXPECT_STREQ(linked, "target.wav");
  EXPECT_EQ(ReadAll(work + "target.wav"), "target");

  // A folder goes whole, named with or without a trailing "/".
  Put(work + "album/disc/t.wav", "t");
  ASSERT_EQ(MoveToTrash(work + "album/"), 0);
  EXPECT_FALSE(Exists(work + "album"));
  EXPECT_EQ(ReadAll(trash + "/files/album/disc/t.wav"), "t");
  EXPECT_EQ(Info("album"), Path("album"));

  // The longest name a folder holds: cut to fit beside ".trashinfo",
  // never inside a character; Path= keeps it whole.
  const std::string longName = std::string(240, 'x') + "\xC3\xA4" + "yyyyyyyyy.wav";  // 255 bytes
  Put(work + longName, "long");
  ASSERT_EQ(MoveToTrash(work + longName), 0);
  const std::string cut = std::string(240, 'x') + ".wav";
  EXPECT_EQ(ReadAll(trash + "/files/" + cut), "long");
  EXPECT_EQ(Info(cut), Path(std::string(240, 'x') + "%C3%A4yyyyyyyyy.wav"));

  EXPECT_EQ(Names(trash + "/files").size(), Names(trash + "/info").size());
}

// Whatever fails leaves the file where it was and no information file
// behind.
TEST_F(TrashTest, AFailureLeavesEverythingWhereItWas) {
  Put(work + "kept.wav", "kept");
  EXPECT_EQ(MoveToTrash(work + "missing.wav"), -ENOENT);
  EXPECT_EQ(MoveToTrash("/"), -EINVAL);
  EXPECT_EQ(MoveToTrash(""), -EINVAL);
  EXPECT_EQ(MoveToTrash(work + ".."), -EINVAL);
  EXPECT_FALSE(DeleteToRecycleBin(L""));

  // The folder that holds the trash cannot go into it.
  const std::string data = g_home->File(".local/share");
  EXPECT_NE(MoveToTrash(data), 0);
  EXPECT_TRUE(Exists(data + "/Trash/files"));
  EXPECT_TRUE(Names(trash + "/info").empty());

  // A trash whose files/ is a file.
  std::filesystem::remove_all(trash);
  std::filesystem::create_directories(trash);
  Put(trash + "/files", "not a folder");
  EXPECT_EQ(MoveToTrash(work + "kept.wav"), -ENOTDIR);
  EXPECT_EQ(ReadAll(work + "kept.wav"), "kept");

  // No data folder at all: nothing is made, neither there nor in the
  // working folder.
  ::setenv("XDG_DATA_HOME", g_home->File("no/such/folder").c_str(), 1);
  EXPECT_NE(MoveToTrash(work + "kept.wav"), 0);
  EXPECT_EQ(ReadAll(work + "kept.wav"), "kept");
  EXPECT_FALSE(Exists(g_home->File("no")));
  EXPECT_FALSE(Exists("files/kept.wav"));
}

// A mount's own trash: an administrator's sticky .Trash holds one folder
// per user; without it (or when it is not sticky, or a link) .Trash-$uid.
// Only a folder of this user that is no link is used.
TEST(Trash, TopFolderTrashRules) {
  const std::string uid = std::to_string(::getuid());
  testsupport::TempDir top;
  const std::string path = top.path();
  std::string trash;

  ASSERT_EQ(TopDirTrash(path, &trash), 0);
  EXPECT_EQ(trash, path + "/.Trash-" + uid);
  struct stat st;
  ASSERT_EQ(::lstat(trash.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  std::filesystem::remove_all(trash);

  ASSERT_EQ(::mkdir((path + "/.Trash").c_str(), 0777), 0);
  ASSERT_EQ(TopDirTrash(path, &trash), 0);
  EXPECT_EQ(trash, path + "/.Trash-" + uid) << "not sticky: not used";
  std::filesystem::remove_all(trash);
  ASSERT_EQ(::chmod((path + "/.Trash").c_str(), 01777), 0);
  ASSERT_EQ(TopDirTrash(path, &trash), 0);
  EXPECT_EQ(trash, path + "/.Trash/" + uid);
  std::filesystem::remove_all(path + "/.Trash");

  // Links are never followed into somebody's folder.
  std::filesystem::create_directories(path + "/elsewhere");
  ::chmod((path + "/elsewhere").c_str(), 01777);
  ASSERT_EQ(::symlink("elsewhere", (path + "/.Trash").c_str()), 0);
  ASSERT_EQ(::symlink("elsewhere", (path + "/.Trash-" + uid).c_str()), 0);
  EXPECT_EQ(TopDirTrash(path, &trash), -ENOTDIR);
  EXPECT_TRUE(Names(path + "/elsewhere").empty());
  ::unlink((path + "/.Trash-" + uid).c_str());

  if (::geteuid() == 0) {  // a folder of another user
    ASSERT_EQ(::mkdir((path + "/.Trash-" + uid).c_str(), 0700), 0);
    ASSERT_EQ(::chown((path + "/.Trash-" + uid).c_str(), ::getuid() + 4242, -1), 0);
    EXPECT_EQ(TopDirTrash(path, &trash), -EPERM);
  }
}

}  // namespace
