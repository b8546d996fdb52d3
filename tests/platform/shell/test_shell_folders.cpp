/*
 * Tests the shell's folder and mount layer: parsing kernel mountinfo lines and sorting mounts into
 * pseudo, network and volume kinds, a MountWatcher that reports volume arrivals and removals
 * between polls, XDG user-dirs parsing, the PosixFolderEnumerator over real and virtual folders,
 * and naming helpers. FixtureMounts returns whatever text a test last set, so the mount table can
 * change between polls without touching the system. ShellTree builds a small real tree with
 * folders, symlinks, a FIFO and a file, and an environment whose home is that tree.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <QCoreApplication>

#include "core/TextCodec.h"
#include "platform/shell/MountWatcher.h"
#include "platform/shell/ShellFolder.h"
#include "support/TestSupport.h"

using namespace core;

namespace {

namespace fs = std::filesystem;
using namespace shell;

std::wstring W(const std::string& bytes) { return text::FileNameToWide(bytes); }

class FixtureMounts : public MountSource {
 public:
  std::string text;
  std::string Read() const override { return text; }
};

// Each line follows the mountinfo layout: id, parent id, device, root, mount point, options,
// optional fields, a "-", then file system type, source and super options.
const char kBaseTable[] =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "23 22 0:5 / /proc rw shared:2 - proc proc rw\n"
    "24 22 0:21 / /run rw shared:3 - tmpfs tmpfs rw\n"
    "25 22 7:3 / /snap/core/123 ro shared:4 - squashfs /dev/loop3 ro\n"
    "26 22 0:50 / /home/u/remote rw - fuse.sshfs u@host: rw\n";

std::vector<std::wstring> Paths(const std::vector<FolderItem>& items) {
  std::vector<std::wstring> out;
  for (const FolderItem& i : items) out.push_back(i.path);
  return out;
}

const FolderItem* Find(const std::vector<FolderItem>& items, const std::wstring& caption) {
  for (const FolderItem& i : items)
    if (i.caption == caption) return &i;
  return nullptr;
}

TEST(MountTable, ParsesEscapesAndSortsEntries) {
  // Three entries follow the base table; the garbage line is dropped, so eight entries remain.
  const auto entries = ParseMountInfo(
      std::string(kBaseTable) +
      "30 22 8:17 / /media/u/MY\\040STICK rw,nosuid - vfat /dev/sdb1 rw\n"
      "31 22 0:60 / /mnt/nas rw - nfs4 nas:/export rw\n"
      "garbage line\n"
      "32 22 8:33 / /run/media/u/Tab\\011Name rw master:1 - ext4 /dev/sdc1 rw\n");
  ASSERT_EQ(entries.size(), 8u);
  // The octal escape \040 is decoded to a space and \011 to a tab.
  EXPECT_EQ(entries[5].mountPoint, L"/media/u/MY STICK");
  EXPECT_EQ(entries[5].fsType, "vfat");
  EXPECT_EQ(entries[7].mountPoint, L"/run/media/u/Tab\tName");
  EXPECT_EQ(entries[7].source, "/dev/sdc1");

  // Each case gives an entry's expected kinds; the NFS mount under /mnt is both a network mount
  // and a volume.
  struct Case {
    size_t index;
    bool pseudo, network, volume;
  } cases[] = {
      {0, false, false, false},  // "/"
      {1, true, false, false},   // /proc
      {2, true, false, false},   // tmpfs
      {3, true, false, false},   // snap
      {4, false, true, false},   // sshfs
      {5, false, false, true},   // /media stick
      {6, false, true, true},    // nfs under /mnt
      {7, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(IsPseudoMount(entries[c.index]), c.pseudo);
    EXPECT_EQ(IsNetworkMount(entries[c.index]), c.network);
    EXPECT_EQ(IsVolumeMount(entries[c.index]), c.volume);
  }
  EXPECT_EQ(UnescapeMountField("a\\134b\\0"), "a\\b\\0");  // backslash; short escape kept
}

TEST(MountWatcher, ReportsVolumesThatComeAndGo) {
  int argc = 1;
  char name[] = "shell_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);  // the notifier lives in an event loop's thread
  FixtureMounts source;
  source.text = kBaseTable;
  MountWatcher watcher(source);
  std::vector<std::pair<MountChange, std::wstring>> seen;
  watcher.OnChange = [&](MountChange kind, const MountEntry& m) {
    seen.emplace_back(kind, m.mountPoint);
  };
  EXPECT_TRUE(watcher.Start());  // the kernel's table can be watched; reads still use the source
  watcher.Poll();
  EXPECT_TRUE(seen.empty());  // what was mounted at the start is no change

  // Three mounts appear, but only the stick is reported; the squashfs snap and the ext4 mount at
  // /tmp/x raise nothing.
  source.text = std::string(kBaseTable) +
                "30 22 8:17 / /media/u/MY\\040STICK rw - vfat /dev/sdb1 rw\n"
                "33 22 7:9 / /snap/app/1 ro - squashfs /dev/loop9 ro\n"
                "34 22 0:70 / /tmp/x rw - ext4 /dev/sdd1 rw\n";
  watcher.Poll();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], std::make_pair(MountChange::Arrival, std::wstring(L"/media/u/MY STICK")));

  // Going back to the base table reports the stick as removed.
  source.text = kBaseTable;
  watcher.Poll();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], std::make_pair(MountChange::Removal, std::wstring(L"/media/u/MY STICK")));
}

TEST(XdgFolders, ParsesUserDirs) {
  // $HOME is replaced by the given home and extra slashes are dropped; the unquoted value and the
  // relative "Pics" both fall back to the usual folder under home.
  const XdgFolders x = ParseUserDirs(
      "# comment\n"
      "XDG_MUSIC_DIR=\"$HOME/Mus\xE9k\"\n"
      "XDG_DESKTOP_DIR=\"/abs//Desk/\"\n"
      "XDG_VIDEOS_DIR=relative\n"
      "XDG_PICTURES_DIR=\"Pics\"\n",
      L"/home/u");
  EXPECT_EQ(x.Path(XdgFolder::Music), W("/home/u/Mus\xE9k"));
  EXPECT_EQ(x.Path(XdgFolder::Desktop), L"/abs/Desk");
  EXPECT_EQ(x.Path(XdgFolder::Videos), L"/home/u/Videos");    // unusable value: the usual place
  EXPECT_EQ(x.Path(XdgFolder::Pictures), L"/home/u/Pictures");
  // With no text and no home, the path is empty.
  EXPECT_EQ(ParseUserDirs("", L"").Path(XdgFolder::Music), L"");
}

class ShellTree : public ::testing::Test {
 protected:
  // The tree holds folders, a hidden folder, a non-UTF-8 name, a link to Music, a dangling link, a
  // self-looping link, a FIFO and a plain file.
  void SetUp() override {
    root = tmp.path();
    for (const char* d : {"Music/Rock", "Music/Empty", ".hidden/x", "plain", "Mus\xE9"})
      fs::create_directories(root + "/" + d);
    ::symlink("Music", (root + "/link").c_str());
    ::symlink("missing", (root + "/dangling").c_str());
    ::symlink("loop", (root + "/loop").c_str());
    ::mkfifo((root + "/fifo").c_str(), 0600);
    tmp.Write("file.wav", "RIFF");
    mounts.text = kBaseTable;
    env.home = W(root);
    env.xdg = ParseUserDirs("", env.home);
    env.mounts = &mounts;
  }
  testsupport::TempDir tmp;
  std::string root;
  FixtureMounts mounts;
  ShellEnvironment env;
};

TEST_F(ShellTree, ListsFoldersOnlyWithTheirAttributes) {
  PosixFolderEnumerator e(env);
  std::vector<FolderItem> items;
  // Only folders are listed: the link to Music counts, while the dangling and looping links, the
  // FIFO and the file do not.
  ASSERT_TRUE(e.Enumerate(W(root), items));
  std::vector<std::wstring> names;
  for (const FolderItem& i : items) names.push_back(i.caption);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L".hidden", L"Music", W("Mus\xE9"), L"link",
                                              L"plain"}));
  // Music has subfolders and so gets kAttrHasSubfolder; plain has none.
  EXPECT_EQ(Find(items, L"Music")->attributes,
            kAttrFileSystem | kAttrFolder | kAttrHasSubfolder);
  EXPECT_EQ(Find(items, L"plain")->attributes, kAttrFileSystem | kAttrFolder);
  EXPECT_TRUE(Find(items, L".hidden")->attributes & kAttrHidden);
  // A linked folder keeps the link's own path rather than its target.
  EXPECT_EQ(Find(items, L"link")->path, W(root + "/link"));
  EXPECT_EQ(Find(items, W("Mus\xE9"))->path, W(root + "/Mus\xE9"));

  items.clear();
  // A file, a missing path and a relative path all fail and add no items.
  EXPECT_FALSE(e.Enumerate(W(root + "/file.wav"), items));
  EXPECT_FALSE(e.Enumerate(W(root + "/gone"), items));
  EXPECT_FALSE(e.Enumerate(L"relative", items));
  EXPECT_TRUE(items.empty());
}

TEST_F(ShellTree, VirtualFoldersFollowHomeXdgAndMounts) {
  fs::create_directories(root + "/Music");
  mounts.text = std::string(kBaseTable) +
                "30 22 8:17 / /media/u/MY\\040STICK rw - vfat /dev/sdb1 rw\n"
                "31 22 0:60 / /srv/share rw - cifs //nas/share rw\n";
  PosixFolderEnumerator e(env);
  std::vector<FolderItem> drives;
  ASSERT_TRUE(e.Enumerate(kDrivesFolder, drives));
  // The stick is not mounted here, so it is skipped; the rest in order.
  EXPECT_EQ(Paths(drives), (std::vector<std::wstring>{W(root), W(root + "/Music"), L"/"}));
  EXPECT_EQ(drives[2].caption, L"/");
  EXPECT_TRUE(drives[2].attributes & kAttrMountPoint);

  std::vector<FolderItem> libraries;
  ASSERT_TRUE(e.Enumerate(kLibrariesFolder, libraries));
  // Only the XDG folder that exists in the tree is listed as a library.
  EXPECT_EQ(Paths(libraries), (std::vector<std::wstring>{W(root + "/Music")}));

  std::vector<FolderItem> network;
  ASSERT_TRUE(e.Enumerate(kNetworkFolder, network));
  // The sshfs mount from the base table and the added cifs mount are network folders, in table
  // order.
  EXPECT_EQ(Paths(network), (std::vector<std::wstring>{L"/home/u/remote", L"/srv/share"}));
  EXPECT_TRUE(network[0].attributes & kAttrHasSubfolder);  // assumed, never touched
}

TEST(ShellHelpers, NamesAndRemovableRule) {
  EXPECT_EQ(DisplayName(L"/"), L"/");
  EXPECT_EQ(DisplayName(L"/a/b/"), L"b");
  EXPECT_EQ(JoinPath(L"/", L"x"), L"/x");
  EXPECT_EQ(JoinPath(L"/a", L"x"), L"/a/x");

  testsupport::TempDir sys;
  fs::create_directories(sys.path() + "/sdd");
  // A removable file containing "1" under sdd marks that device removable, so its partition
  // /dev/sdd2 counts; a path under /media counts as well; sde has no such file, and /mediafoo with
  // a network source is not removable.
  sys.Write("sdd/removable", "1\n");
  const std::wstring block = W(sys.path());
  EXPECT_TRUE(IsRemovableMount({L"/media/u/X", "vfat", "/dev/sdb1"}, block));
  EXPECT_TRUE(IsRemovableMount({L"/mnt/card", "ext4", "/dev/sdd2"}, block));
  EXPECT_FALSE(IsRemovableMount({L"/mnt/disk", "ext4", "/dev/sde1"}, block));
  EXPECT_FALSE(IsRemovableMount({L"/mediafoo", "ext4", "server:/x"}, block));

  // Labels as udev links them, escapes decoded; else the mount point's name.
  fs::create_directories(sys.path() + "/dev");
  fs::create_directories(sys.path() + "/by-label");
  sys.Write("dev/sdx1", "");
  sys.Write("dev/sdy1", "");
  ::symlink("../dev/sdx1", (sys.path() + "/by-label/MY\\x20LABEL").c_str());
  const std::wstring byLabel = W(sys.path() + "/by-label");
  const MountEntry labelled{L"/media/u/X", "vfat", sys.path() + "/dev/sdx1"};
  const MountEntry unlabelled{L"/media/u/Y", "vfat", sys.path() + "/dev/sdy1"};
  EXPECT_EQ(VolumeLabel(labelled, byLabel), L"MY LABEL");
  EXPECT_EQ(VolumeName(labelled, byLabel), L"MY LABEL");
  EXPECT_EQ(VolumeLabel(unlabelled, byLabel), L"");
  // Without a label, the name falls back to the mount point's last component.
  EXPECT_EQ(VolumeName(unlabelled, byLabel), L"Y");
  EXPECT_EQ(VolumeName({L"/mnt/nas", "nfs", "nas:/export"}, byLabel), L"nas");
}

}  // namespace
