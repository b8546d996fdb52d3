// Browsing through the real window as a user does it, with real keys, wheel
// turns and clicks: folder steps by key, wheel and hotkey; each view's keys
// act only where the keyboard focus is; the kind column's glyphs; a file
// under a hidden folder from the command line; the footer line after a
// notice. A temporary tree of folders A, B and C with WAVs, null audio and
// the engine's manual clock.
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include "FakeHotkeys.h"
#include "MainFormFixture.h"
#include "browse/BrowserFrame.h"
#include "browse/FileListCells.h"
#include "browse/FileListView.h"
#include "commands/Actions.h"
#include "i18n/Localization.h"
#include "mainwin/MainFormHotkeys.h"
#include "platform/audiolib/Testing.h"
#include "platform/forms/Dialogs.h"
#include "platform/treeview/TreeView.h"
#include "storage/ConfigKeys.h"
#include "storage/ConfigStorage.h"
#include "storage/Storages.h"
#include "support/WavFixture.h"
#include "support/WindowDriver.h"

using namespace core;
using namespace canvas;
using namespace forms;
using namespace storage;
using namespace i18n;
using namespace commands;
using namespace mainwin;

namespace mainwintest {
namespace {

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

class BrowseKeysWindowTest : public MainFormTest {
 protected:
  void SetUp() override {
    audiolib::testing::SetManualClock(true);
    MainFormTest::SetUp();
    GetPendingActions().Clear();
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(GetLocalization().Load(L"english"));
    // A: one file, B: three, C: one; a hidden folder with one more.
    const std::string wav = testsupport::ConstantWav(2 * 44100);
    for (const char* file : {"A/1.wav", "B/1.wav", "B/2.wav", "B/3.wav", "C/1.wav", ".hid/h1.wav"}) {
      std::filesystem::create_directories(std::filesystem::path(folder_.File(file)).parent_path());
      folder_.Write(file, wav);
    }
    ASSERT_TRUE(Database::Config().Set(config_keys::kAutoAlignColumns, false));
    // QTest leaves the application's modifier state behind between keys; the
    // window asks the held modifiers when the focus moves.
    GetMainFormHooks().keyboardModifiers = [] { return Qt::KeyboardModifiers(); };
  }
  void TearDown() override {
    MainFormTest::TearDown();
    mainwin::SetHotkeyBackendFactory(nullptr);
    GetPendingActions().Clear();
    QGuiApplication::clipboard()->clear();
    audiolib::testing::SetManualClock(false);
  }

  std::wstring Folder(const char* name) const { return text::FileNameToWide(folder_.File(name)); }
  std::wstring First(const char* folder) const { return Folder(folder) + L"/1.wav"; }

  // The window shown and active, listing `folder`.
  TfrmMain& ShowAt(const char* folder) {
    EXPECT_TRUE(Database::Config().Set(config_keys::kBrowserLastLocation, Folder(folder)));
    TfrmMain& form = ShowActiveForm();
    EXPECT_TRUE(QTest::qWaitFor([&] { return IndexOf("message:10022") >= 0; }, 20000));
    EXPECT_TRUE(WaitForRowsOf(form, Folder(folder)));
    driver_ = std::make_unique<testsupport::WindowDriver>(form);
    return form;
  }
  // Waits until the list shows the rows of `folder` only.
  static bool WaitForRowsOf(TfrmMain& form, const std::wstring& folder) {
    return QTest::qWaitFor(
        [&] {
          browse::FileListView* view = form.FileList();
          if (!view || view->Tree().RootNodeCount() == 0) return false;
          for (treeview::Node* n = view->Tree().GetFirst(); n; n = view->Tree().GetNext(n))
            if (view->RowPath(n).rfind(folder + L"/", 0) != 0) return false;
          return true;
        },
        20000);
  }
  bool WaitForPlaying(TfrmMain& form, const std::wstring& path) {
    return QTest::qWaitFor([&] { return form.CurrentStreamPath() == path; }, 20000);
  }
  // The folder tree's node of `path`.
  treeview::Node* FolderNode(TfrmMain& form, const std::wstring& path) const {
    treeview::TreeView& tree = *Ui().Get<browse::TfmeBrowser>("fmeBrowser")->vtFolders;
    for (treeview::Node* n = tree.GetFirst(); n; n = tree.GetNext(n))
      if (auto* d = Ui().Get<browse::TfmeBrowser>("fmeBrowser")->Data(n); d && d->path == path)
        return n;
    return nullptr;
  }
  static QPoint CentreOf(treeview::TreeView& tree, treeview::Node* node) {
    const TRect r = tree.GetDisplayRect(node);
    return QPoint(r.Left + 20, (r.Top + r.Bottom) / 2);
  }
  // Listings the window has taken in (message 10022) so far.
  size_t Listings() const {
    return size_t(std::count(checkpoints_.begin(), checkpoints_.end(), "message:10022"));
  }
  std::wstring Footer(TfrmMain& form) const { return Ui().Get<TLabel>("labFooterText")->Caption(); }
  static QStringList ClipboardUris() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasUrls() ? QStringList{data->urls().first().toLocalFile()} : QStringList{};
  }

  testsupport::TempDir folder_;
  std::unique_ptr<testsupport::WindowDriver> driver_;
};

// Ctrl+Down in the list, Alt+wheel over the tree and the browser.play.*
// hotkeys step through the folders and play the first file of the reached
// one.
TEST_F(BrowseKeysWindowTest, KeysWheelAndHotkeyStepThroughTheFolders) {
  RegisterBuiltinActions();
  static FakeHotkeys hotkeys;  // outlives the window's control thread
  mainwin::SetHotkeyBackendFactory([] { return std::make_unique<FakeBackend>(hotkeys); });
  TfrmMain& form = ShowAt("B");
  ASSERT_TRUE(form.FileList()->FocusFirstFile());
  ASSERT_EQ(form.CurrentStreamPath(), First("B"));

  driver_->Key("vtFiles", Qt::Key_Down, Qt::ControlModifier);
  EXPECT_TRUE(WaitForRowsOf(form, Folder("C")));
  EXPECT_TRUE(WaitForPlaying(form, First("C")));
  EXPECT_EQ(Ui().Get<browse::TfmeBrowser>("fmeBrowser")->CurrentLocation(), Folder("C"));

  driver_->Key("vtFiles", Qt::Key_Up, Qt::ControlModifier);
  EXPECT_TRUE(WaitForRowsOf(form, Folder("B")));
  EXPECT_TRUE(WaitForPlaying(form, First("B")));

  // Over the folder tree, Alt with the wheel down: the next folder.
  treeview::TreeView& tree = *Ui().Get<browse::TfmeBrowser>("fmeBrowser")->vtFolders;
  const QPoint over = CentreOf(tree, FolderNode(form, Folder("B")));
  driver_->Move("vtFolders", over);
  driver_->Wheel("vtFolders", over, -120, Qt::AltModifier);
  EXPECT_TRUE(WaitForRowsOf(form, Folder("C")));
  EXPECT_TRUE(WaitForPlaying(form, First("C")));
  driver_->Wheel("vtFolders", over, 120, Qt::AltModifier);
  EXPECT_TRUE(WaitForRowsOf(form, Folder("B")));
  EXPECT_TRUE(WaitForPlaying(form, First("B")));

  // The hotkey goes through the control thread and the action queue.
  const FakeHotkeys::Combo ctrlAltF9{0x78, 3};
  ASSERT_TRUE(Database::Config().ExecSql(
      L"INSERT INTO [actions] ([name],[key],[mod]) VALUES ('browser.play.next',120,3);"));
  messages::PostToMainWindow(messages::WM_CONTROL_RELOAD_HOTKEYS);
  ASSERT_TRUE(QTest::qWaitFor([&] { return hotkeys.Holds(ctrlAltF9); }, 5000));
  {
    std::lock_guard<std::mutex> lock(hotkeys.mutex);
    hotkeys.press = ctrlAltF9;
  }
  EXPECT_TRUE(WaitForRowsOf(form, Folder("C")));
  EXPECT_TRUE(WaitForPlaying(form, First("C")));
}

// A key of a view's popup menu acts only while that view has the keyboard
// focus: Ctrl+C and Ctrl+Del are the file list's when it has the focus and
// the folder tree's own there.
TEST_F(BrowseKeysWindowTest, ClipboardAndRecycleKeysActWhereTheFocusIs) {
  TfrmMain& form = ShowAt("B");
  ASSERT_TRUE(form.FileList()->FocusFirstFile());
  const std::wstring b = Folder("B");

  // The tree: Ctrl+C copies nothing; Ctrl+Del asks about the folder, and No
  // leaves every file where it is (the playing one too).
  driver_->Key("vtFolders", Qt::Key_C, Qt::ControlModifier);
  EXPECT_TRUE(ClipboardUris().isEmpty());
  boxes_.Answer(IDNO);
  driver_->Key("vtFolders", Qt::Key_Delete, Qt::ControlModifier);
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].text, L"Move this folder to the Recycle Bin?\nB");
  for (const char* file : {"B/1.wav", "B/2.wav", "B/3.wav"}) EXPECT_TRUE(Exists(folder_.File(file))) << file;
  EXPECT_EQ(form.CurrentStreamPath(), First("B"));

  // The list: Ctrl+C copies the focused row; Ctrl+Del recycles it, unasked.
  driver_->Key("vtFiles", Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(ClipboardUris(), QStringList{QString::fromStdString(folder_.File("B/1.wav"))});
  driver_->Key("vtFiles", Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Exists(folder_.File("B/1.wav")); }, 10000));
  EXPECT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_TRUE(Exists(folder_.File("B/2.wav")));
  EXPECT_TRUE(Exists(data_.path() + "/Trash/files/1.wav"));
}

// The kind column paints each row's glyph: a stereo and a mono WAV, a lossy
// and a tracker file each show a picture of their own.
TEST_F(BrowseKeysWindowTest, TheKindColumnPaintsAGlyphPerKind) {
  std::filesystem::create_directories(folder_.File("K"));
  folder_.Write("K/1 stereo.wav", testsupport::ConstantWav(44100, 2));
  folder_.Write("K/2 mono.wav", testsupport::ConstantWav(44100, 1));
  folder_.Write("K/3 lossy.mp3", std::string(4096, '\x5a'));
  folder_.Write("K/4 tracker.mod", std::string(4096, '\x5a'));
  TfrmMain& form = ShowAt("K");
  treeview::TreeView& tree = *Ui().Get<treeview::TreeView>("vtFiles");
  ASSERT_EQ(tree.RootNodeCount(), 4u);
  ASSERT_GT(Ui().Get<TImageList>("imgListGlyphs")->Count(), 9);

  // The glyph of a row: the pixels of its kind cell that differ from the
  // cell's background (its most common colour), with their colours.
  auto glyphOf = [&](treeview::Node* node) {
    const QImage shot = tree.viewport()->grab().toImage();
    const TRect r = tree.GetDisplayRect(node, browse::fcKind);
    std::map<QRgb, int> counts;
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) ++counts[shot.pixel(x, y)];
    QRgb background = 0;
    int most = 0;
    for (const auto& [colour, count] : counts)
      if (count > most) std::tie(background, most) = std::tie(colour, count);
    std::vector<std::tuple<int, int, QRgb>> glyph;
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x)
        if (shot.pixel(x, y) != background)
          glyph.emplace_back(x - r.Left, y - r.Top, shot.pixel(x, y));
    return glyph;
  };
  // The channel counts come with the tags, after the listing.
  auto distinctGlyphs = [&] {
    std::set<std::vector<std::tuple<int, int, QRgb>>> seen;
    for (treeview::Node* n = tree.GetFirst(); n; n = tree.GetNext(n)) {
      auto glyph = glyphOf(n);
      if (glyph.size() < 20) return false;
      seen.insert(std::move(glyph));
    }
    return seen.size() == 4;
  };
  form.FileList()->ClearFileSelection(browse::FileListView::Notify::No);
  tree.SetFocusedNode(nullptr);
  EXPECT_TRUE(QTest::qWaitFor(distinctGlyphs, 20000));
}

// A right press on the header's file name opens its menu just below the
// label, wherever on the label the press was.
TEST_F(BrowseKeysWindowTest, TheHeaderFileNameMenuOpensBelowTheLabel) {
  TfrmMain& form = ShowAt("B");
  ASSERT_TRUE(form.FileList()->FocusFirstFile());
  ASSERT_EQ(Ui().Get<TLabel>("labHeaderFileName")->Caption(), L"1.wav");
  QWidget* label = driver_->Find("labHeaderFileName");
  driver_->Press("labHeaderFileName", driver_->At("labHeaderFileName", 0.8, 0.7), Qt::RightButton);
  QMenu* menu = testsupport::WindowDriver::WaitForMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_NE(testsupport::WindowDriver::MenuItem(menu, QStringLiteral("Browse to file location")), nullptr);
  EXPECT_EQ(menu->pos(), label->mapToGlobal(QPoint(0, label->height())));
  testsupport::WindowDriver::CloseMenus();
  driver_->Release("labHeaderFileName", driver_->At("labHeaderFileName", 0.8, 0.7), Qt::RightButton);
}

// quorvel <tree>/.hid/h1.wav: the hidden folder is listed and the file
// plays; the folder stays out of sight in the tree, where its parent stands
// for it, selected and scrolled to.
TEST_F(BrowseKeysWindowTest, AFileUnderAHiddenFolderFromTheCommandLinePlays) {
  const std::wstring file = Folder(".hid") + L"/h1.wav";
  GetMainFormHooks().commandLine = [&] { return L"quorvel \"" + file + L"\""; };
  TfrmMain& form = ShowActiveForm();
  EXPECT_TRUE(WaitForRowsOf(form, Folder(".hid")));
  EXPECT_EQ(Ui().Get<browse::TfmeBrowser>("fmeBrowser")->CurrentLocation(), Folder(".hid"));
  EXPECT_TRUE(WaitForPlaying(form, file));

  treeview::TreeView& tree = *Ui().Get<browse::TfmeBrowser>("fmeBrowser")->vtFolders;
  treeview::Node* hidden = FolderNode(form, Folder(".hid"));
  ASSERT_NE(hidden, nullptr);
  EXPECT_FALSE(tree.IsVisible(hidden));
  treeview::Node* parent = hidden->Parent;
  ASSERT_TRUE(tree.IsValidNode(parent));
  EXPECT_TRUE(tree.IsVisible(parent));
  EXPECT_TRUE(tree.Selected(parent));
  const TRect shown = tree.GetDisplayRect(parent);
  EXPECT_GE(shown.Top, 0);
  EXPECT_LE(shown.Bottom, tree.ClientHeight());
  // The list stays on the hidden folder.
  EXPECT_TRUE(WaitForRowsOf(form, Folder(".hid")));
  EXPECT_EQ(form.CurrentStreamPath(), file);
}

// When a notice ends the footer shows the status of the list shown now: a
// folder listed under the notice, or a recycled folder's empty parent.
TEST_F(BrowseKeysWindowTest, AfterANoticeTheFooterShowsTheShownListsCount) {
  TfrmMain& form = ShowAt("B");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Footer(form).rfind(L"3 files, ", 0) == 0; }, 5000));
  ASSERT_TRUE(form.FileList()->FocusFirstFile());
  driver_->Key("vtFiles", Qt::Key_X, Qt::ControlModifier);
  ASSERT_TRUE(Ui().Get<TSpeedButton>("btnFooterClearNotify")->Visible()) << "a notice shows";

  // A click on folder A lists it under the notice.
  treeview::TreeView& tree = *Ui().Get<browse::TfmeBrowser>("fmeBrowser")->vtFolders;
  size_t before = Listings();
  driver_->Click("vtFolders", CentreOf(tree, FolderNode(form, Folder("A"))));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Listings() > before; }, 20000));
  ASSERT_TRUE(WaitForRowsOf(form, Folder("A")));
  if (Ui().Get<TSpeedButton>("btnFooterClearNotify")->Visible())
    driver_->Click("btnFooterClearNotify");
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return !Ui().Get<TSpeedButton>("btnFooterClearNotify")->Visible(); }, 5000));
  EXPECT_EQ(Footer(form).rfind(L"1 file, ", 0), 0u) << text::WideToUtf8(Footer(form));

  // Folder A recycled from the tree: its parent, without files, is listed.
  boxes_.Answer(IDYES);
  before = Listings();
  driver_->Key("vtFolders", Qt::Key_Delete, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Listings() > before; }, 20000));
  EXPECT_FALSE(Exists(folder_.File("A")));
  EXPECT_EQ(Ui().Get<browse::TfmeBrowser>("fmeBrowser")->CurrentLocation(),
            text::FileNameToWide(folder_.path()));
  EXPECT_EQ(Ui().Get<treeview::TreeView>("vtFiles")->RootNodeCount(), 0u);
  if (Ui().Get<TSpeedButton>("btnFooterClearNotify")->Visible())
    driver_->Click("btnFooterClearNotify");
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return !Ui().Get<TSpeedButton>("btnFooterClearNotify")->Visible(); }, 5000));
  EXPECT_EQ(Footer(form), L"");
}

}  // namespace
}  // namespace mainwintest
