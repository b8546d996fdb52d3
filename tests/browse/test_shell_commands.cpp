/*
 * Tests for ShellCommands, driven through a RealFilesTest fixture with real files on disk and a
 * recording file-manager service. SetUp routes every outside effect into a field of the fixture,
 * so each test can check it afterwards. The effects are URLs opened, folders navigated to,
 * browser-tab requests, menu entries and the file-manager calls. Each test stubs which files
 * exist, the selection or focus, or the menu choice. It then checks the bool result, the service
 * calls and the last notice left on the host.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "RealFilesFixture.h"
#include "browse/ShellCommands.h"
#include "support/QtTestApp.h"
#include "support/RecordingFileManager.h"

using namespace treeview;

using namespace browse;
using filelisttest::W;

namespace {

using testsupport::RecordingFileManager;

// Members are destroyed in reverse order, so `shell` goes first, before the recorders its
// callbacks capture by `this`.
class ShellCommandsTest : public filelisttest::RealFilesTest {
 protected:
  // QMenu needs a running Qt application, so one must exist before any test opens the shell menu.
  static void SetUpTestSuite() { testsupport_qt::EnsureApp(); }
  void SetUp() override {
    RealFilesTest::SetUp();
    ShellDeps deps;
    deps.fileManager = &fileManager;
    deps.openUrl = [this](const std::string& url) {
      opened.push_back(url);
      return true;
    };
    deps.navigate = [this](const std::wstring& folder) { navigated.push_back(folder); };
    deps.showBrowserTab = [this] { ++tabShown; };
    deps.texts = &texts;
    // Stands in for showing the menu: it records every entry's text in order and returns the entry
    // whose text equals `choice`, or null when none does (an empty `choice`), which the shell sees
    // as a dismissed menu.
    deps.runMenu = [this](QMenu& menu, QPoint) -> QAction* {
      menuTexts.clear();
      QAction* chosen = nullptr;
      for (QAction* action : menu.actions()) {
        menuTexts.push_back(action->text().toStdString());
        if (action->text() == choice) chosen = action;
      }
      return chosen;
    };
    // Built only after every field of `deps` has been filled in.
    shell = std::make_unique<ShellCommands>(*view, host, deps);
  }
  std::string Url(const std::string& path) { return "file://" + path; }

  RecordingFileManager fileManager;
  std::vector<std::string> opened;
  std::vector<std::wstring> navigated;
  int tabShown = 0;
  QString choice;
  std::vector<std::string> menuTexts;
  std::unique_ptr<ShellCommands> shell;
};

TEST_F(ShellCommandsTest, ExploreSelectedFilesPassesTheExistingOnesWithExactBytes) {
  // The second list names rows whose files do not exist on disk; the test relies on those rows
  // being skipped or refused.
  Rows({"gone.wav", "caf\xE9.wav", "x.wav"}, {"gone.wav"});
  Select({0, 1});
  ASSERT_TRUE(shell->ExploreSelectedFiles());
  ASSERT_EQ(fileManager.calls.size(), 1u);
  EXPECT_EQ(fileManager.calls[0].method, "ShowItems");
  // Only the existing file is sent, and its raw byte 0xE9 appears as the single escape %E9, not
  // re-encoded.
  EXPECT_EQ(fileManager.calls[0].uris, std::vector<std::string>{Url(a) + "caf%E9.wav"});

  Select({0});
  // A selection holding only a missing file sends nothing and fails with this notice.
  EXPECT_FALSE(shell->ExploreSelectedFiles());
  EXPECT_EQ(host.notices.back().text, L"Main.MsgExploreFilesFailed");
  EXPECT_EQ(host.notices.back().kind, 4);
  EXPECT_EQ(host.notices.back().ms, 0);

  // Without the service the folder opens instead.
  fileManager.answers = false;
  Select({2});
  EXPECT_TRUE(shell->ExploreSelectedFiles());
  EXPECT_EQ(opened, std::vector<std::string>{Url(a)});
}

TEST_F(ShellCommandsTest, PropertiesReportTheServicesResult) {
  Rows({"gone.wav", "p.wav"}, {"gone.wav"});
  // Properties act on the focused node, not the selection.
  tree.SetFocusedNode(Node(1));
  EXPECT_TRUE(shell->ShowSelectedFileProperties());
  EXPECT_EQ(fileManager.calls.back().method, "ShowItemProperties");
  EXPECT_EQ(fileManager.calls.back().uris, std::vector<std::string>{Url(a) + "p.wav"});
  fileManager.answers = false;
  EXPECT_FALSE(shell->ShowSelectedFileProperties());
  EXPECT_TRUE(opened.empty()) << "properties have no fallback";

  tree.SetFocusedNode(Node(0));
  const size_t calls = fileManager.calls.size();
  EXPECT_FALSE(shell->ShowSelectedFileProperties());
  EXPECT_EQ(host.notices.back().text, kCannotShowProperties);
  // A missing focused file is refused before the service is asked, so the call count stays the
  // same.
  EXPECT_EQ(fileManager.calls.size(), calls);
  EXPECT_FALSE(shell->ShowFileProperties(L""));
}

TEST_F(ShellCommandsTest, PlayingFileAndFolderTreeOperations) {
  Rows({"play.wav"});
  // With no stream path, the call fails quietly and leaves no notice.
  EXPECT_FALSE(shell->ExploreActiveFile()) << "nothing playing";
  EXPECT_TRUE(host.notices.empty());

  host.streamPath = W(a + "play.wav");
  EXPECT_TRUE(shell->ExploreActiveFile());
  EXPECT_EQ(fileManager.calls.back().uris, std::vector<std::string>{Url(a) + "play.wav"});
  EXPECT_TRUE(shell->ExploreActiveFileFolder());
  // The playing file sits in folder A, so the folder commands target dir.File("A").
  EXPECT_EQ(fileManager.calls.back().uris, std::vector<std::string>{Url(dir.File("A"))});
  EXPECT_TRUE(shell->BrowseToActiveFolder(true));
  EXPECT_EQ(navigated, std::vector<std::wstring>{W(dir.File("A"))});
  EXPECT_EQ(tabShown, 1);
  EXPECT_TRUE(shell->ExploreBrowserFolder(W(dir.File("B"))));
  EXPECT_EQ(fileManager.calls.back().uris, std::vector<std::string>{Url(dir.File("B"))});

  // Once folder A is deleted, every operation below must fail with its own notice.
  std::filesystem::remove_all(dir.File("A"));
  struct Case {
    std::function<bool()> run;
    std::wstring error;
  };
  const std::vector<Case> cases = {
      {[&] { return shell->ExploreActiveFile(); }, L"Main.MsgExploreFileFailed"},
      {[&] { return shell->ExploreActiveFileFolder(); }, L"Main.MsgExploreFolderFailed"},
      {[&] { return shell->BrowseToActiveFolder(true); }, kCannotBrowseFolder},
      {[&] { return shell->ExploreSelectedFileFolder(); }, L"Main.MsgExploreFolderFailed"},
      {[&] { return shell->ExploreBrowserFolder(W(dir.File("A"))); }, L"Main.MsgExploreFolderFailed"},
  };
  // Focuses the play.wav row, which now points into the deleted folder, for
  // ExploreSelectedFileFolder.
  tree.SetFocusedNode(Node(0));
  for (const Case& c : cases) {
    EXPECT_FALSE(c.run());
    EXPECT_EQ(host.notices.back().text, c.error);
  }
  // The failed browse did not navigate; only the earlier successful one is recorded.
  EXPECT_EQ(navigated.size(), 1u);
}

TEST_F(ShellCommandsTest, OwnShellMenu) {
  const std::wstring path = W(dir.File("B"));
  choice = QStringLiteral("&Open");
  EXPECT_TRUE(shell->ShowShellContextMenu(path, QPoint(10, 10)));
  // The menu always lists these three entries in this order; the choice is matched by their text,
  // accelerator ampersands included.
  EXPECT_EQ(menuTexts, (std::vector<std::string>{"&Open", "Show in E&xplorer", "&Properties"}));
  EXPECT_EQ(opened, std::vector<std::string>{Url(dir.File("B"))});
  choice = QStringLiteral("Show in E&xplorer");
  EXPECT_TRUE(shell->ShowShellContextMenu(path, QPoint(10, 10)));
  EXPECT_EQ(fileManager.calls.back().method, "ShowItems");
  choice = QStringLiteral("&Properties");
  EXPECT_TRUE(shell->ShowShellContextMenu(path, QPoint(10, 10)));
  EXPECT_EQ(fileManager.calls.back().method, "ShowItemProperties");
  choice.clear();
  EXPECT_FALSE(shell->ShowShellContextMenu(path, QPoint(10, 10))) << "nothing chosen";
}

}  // namespace
