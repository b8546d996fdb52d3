// The window side of the main form, through the real window: the footer,
// the message router, the key table, the panels and the theme.
#include "FakeHotkeys.h"
#include "MainFormFixture.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QImage>

#include "commands/Actions.h"
#include "core/Paths.h"
#include "i18n/Localization.h"
#include "mainwin/MainFormHotkeys.h"
#include "platform/desktop/MprisService.h"
#include "render/Theme.h"
#include "render/ThemeElements.h"
#include "storage/ConfigKeys.h"
#include "storage/Storages.h"
#include "support/PrivateBus.h"

using namespace core;
using namespace desktop;
using namespace messages;
using namespace storage;
using namespace i18n;
using namespace render;
using namespace commands;
using namespace mainwin;

namespace mainwintest {
namespace {

using messages::PostToMainWindow;

// Each test starts with the English localisation loaded and column auto-alignment off, and ends by
// undoing the executable-path redirect and the hotkey backend factory that single tests install.
class WindowInputTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    // The footer texts compared below, such as "Error: Disk full" and "Theme reloaded.", are the
    // English strings, so they match only with this language loaded.
    ASSERT_TRUE(GetLocalization().Load(L"english"));
    // The offscreen window is too narrow for the default columns; their fit
    // warning would cover the footer these tests read.
    ASSERT_TRUE(Database::Config().Set(config_keys::kAutoAlignColumns, false));
  }
  void TearDown() override {
    // Undoes the redirect that the theme test sets up before its form is shown.
    SetExecutablePathOverride(L"");
    MainFormTest::TearDown();
    // Runs after the base TearDown, so the fake hotkey backend is not handed to any form a later
    // test creates.
    mainwin::SetHotkeyBackendFactory(nullptr);
  }

  // The form shown and active, so that its key hook sees the keys.
  TfrmMain& ShowForm() {
    TfrmMain& form = ShowActiveForm();
    return form;
  }

  // Waits until the show's move or resize has settled and every message
  // posted so far has been handled, then forgets the checkpoints seen.
  void Settle(const TfrmMain& form) {
    // The show's pending move or resize is waited out first, so the messages it posts fall before
    // the flush posted below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.SizeMovePending(); }, 5000));
    // Only checkpoints added after this index count, so a "message:10023" left from earlier cannot
    // end the wait early.
    const size_t before = checkpoints_.size();
    PostToMainWindow(messages::WM_MAIN_FLUSH_LOG);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          for (size_t i = before; i < checkpoints_.size(); ++i)
            if (checkpoints_[i] == "message:10023") return true;
          return false;
        },
        5000));
    // Later IndexOf lookups then see only what happens after the settle.
    checkpoints_.clear();
  }

  static QColor PixelOf(QWidget* widget) {
    // Reads the rendered colour from a grab, not a property: the middle column, two rows above the
    // bottom edge. A 960 by 40 widget is sampled at (480, 38).
    return widget->grab().toImage().pixelColor(widget->width() / 2, widget->height() - 2);
  }
};

TEST_F(WindowInputTest, FooterShowsNoticesInTheirColoursAndTheClearButtonPutsTheStatusBack) {
  TfrmMain& form = *CreateForm();
  const Theme& theme = form.GetTheme();
  // With this kind and -1 the text shows as a plain status, and the clear button stays hidden.
  form.ShowNotification(0, L"3 files, 1.2 MB", -1);
  EXPECT_EQ(form.FooterTextShown(), L"3 files, 1.2 MB");
  EXPECT_FALSE(Ui().Get<TSpeedButton>("btnFooterClearNotify")->Visible());

  // This kind prefixes "Error: ", paints the footer in NotifyErrorBg and shows the clear button
  // captioned with the multiplication sign.
  form.ShowNotification(4, L"Disk full", 0);
  EXPECT_EQ(form.FooterTextShown(), L"Error: Disk full");
  EXPECT_EQ(Ui().Get<TPanel>("panFooter")->Color(), theme.GetColor(ThemeElement::NotifyErrorBg));
  EXPECT_EQ(Ui().Get<TSpeedButton>("btnFooterClearNotify")->Caption(), L"\u00D7");
  // A status while the notice shows waits behind it.
  form.ShowNotification(0, L"1 file, 4 KB", -1);
  EXPECT_EQ(form.FooterTextShown(), L"Error: Disk full");

  // Clearing brings back the status that was queued behind the notice, along with the FooterBg
  // colour.
  Ui().Get<TSpeedButton>("btnFooterClearNotify")->Click();
  EXPECT_EQ(form.FooterTextShown(), L"1 file, 4 KB");
  EXPECT_EQ(Ui().Get<TPanel>("panFooter")->Color(), theme.GetColor(ThemeElement::FooterBg));
}

TEST_F(WindowInputTest, PanelKeysToggleAndTheLeftPanelKeepsItsGlyph) {
  TfrmMain& form = ShowForm();
  // The starting visibility comes from the form, so each toggle is checked against it rather than
  // against a fixed value.
  const bool left = Ui().Get<TPanel>("panLeft")->Visible();
  QTest::keyClick(&form, Qt::Key_F4);
  EXPECT_EQ(Ui().Get<TPanel>("panLeft")->Visible(), !left);
  EXPECT_EQ(Ui().Get<TSplitter>("splitterLeft")->Visible(), !left);
  EXPECT_TRUE(Ui().Get<TImage>("imgFooterLeftPanel")->Visible());
  const QImage glyph = Ui().Get<TImage>("imgFooterLeftPanel")->Picture();
  QTest::keyClick(&form, Qt::Key_F4);
  EXPECT_EQ(Ui().Get<TPanel>("panLeft")->Visible(), left);
  EXPECT_NE(Ui().Get<TImage>("imgFooterLeftPanel")->Picture(), glyph);

  // Each Ctrl+Alt key is pressed twice. The panel must flip and then flip back, which leaves the
  // form as it was for the next case.
  struct Case {
    Qt::Key key;
    std::function<bool()> visible;
  };
  const Case cases[] = {
      {Qt::Key_F, [&] { return Ui().Get<TPanel>("panFooter")->Visible(); }},
      {Qt::Key_H, [&] { return Ui().Get<TPanel>("panHeader")->Visible(); }},
      {Qt::Key_I, [&] { return Ui().Get<TPanel>("panInfoBar")->Visible(); }},
  };
  for (const Case& c : cases) {
    const bool before = c.visible();
    QTest::keyClick(&form, c.key, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(c.visible(), !before) << c.key;
    QTest::keyClick(&form, c.key, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(c.visible(), before) << c.key;
  }
  // The right panel never shows.
  EXPECT_FALSE(Ui().Get<TPanel>("panRight")->Visible());
}

TEST_F(WindowInputTest, ThemeReloadKeyAppliesTheChangedThemeAndSaysSo) {
  // A theme beside a redirected executable.
  const std::filesystem::path exe = data_.path() + "/bin/quorvel";
  std::filesystem::create_directories(exe.parent_path() / "themes/ridiv");
  const std::filesystem::path ini = exe.parent_path() / "themes/ridiv/theme.ini";
  // Two distinct colours, so that the pixel checks can tell the footer from the header.
  std::ofstream(ini) << "[Elements]\nFooterBg = #102030\nHeaderBg = #405060\n";
  SetExecutablePathOverride(text::FileNameToWide(exe.string()));
  TfrmMain& form = ShowForm();
  EXPECT_EQ(PixelOf(Ui().Get<TPanel>("panFooter")), QColor(0x10, 0x20, 0x30));
  EXPECT_EQ(PixelOf(Ui().Get<TPanel>("panHeader")), QColor(0x40, 0x50, 0x60));

  // Only the footer colour changes. The header keeps its colour, so the reload can be told apart
  // from a fresh default theme.
  std::ofstream(ini) << "[Elements]\nFooterBg = #a0b0c0\nHeaderBg = #405060\n";
  QTest::keyClick(&form, Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return IndexOf("message:10011") >= 0; }, 5000));
  EXPECT_EQ(form.FooterTextShown(), L"Theme reloaded.");
  // The notice wears its own colours; cleared, the footer shows the new one.
  form.ClearNotification();
  EXPECT_EQ(PixelOf(Ui().Get<TPanel>("panFooter")), QColor(0xa0, 0xb0, 0xc0));
}

TEST_F(WindowInputTest, ASecondStartShowsTheWindowNormallyAndHandsOverOnlyItsCommandLine) {
  TfrmMain& form = *CreateForm();
  // The form is maximised first so the test can see that activating the window brings it back
  // non-maximised.
  form.showMaximized();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.isMaximized(); }, 5000));
  form.Hide();
  PostToMainWindow(messages::WM_MAIN_ACTIVATE);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.isVisible() && !form.isMaximized(); }, 5000));

  // Only kind 1 with text reaches the command line.
  form.OnCopyData(2, L"quorvel --exit-after-peak-scan");
  // Neither the kind-2 text nor the empty kind-1 text may set the flag. Only the last call, kind 1
  // with the option, does.
  form.OnCopyData(1, L"");
  EXPECT_FALSE(form.ExitAfterPeakScan());
  form.OnCopyData(1, L"quorvel --exit-after-peak-scan");
  EXPECT_TRUE(form.ExitAfterPeakScan());
}

TEST_F(WindowInputTest, MinimizingAsksForTheColumnCheckButNoRelayout) {
  TfrmMain& form = ShowForm();
  Settle(form);
  // The minimised bit is ORed into the window state, so the form's other state bits are kept.
  form.setWindowState(form.windowState() | Qt::WindowMinimized);
  PostToMainWindow(messages::WM_MAIN_FLUSH_LOG);
  ASSERT_TRUE(QTest::qWaitFor([&] { return IndexOf("message:10023") >= 0; }, 5000));
  EXPECT_GE(IndexOf("message:10027"), 0);
  EXPECT_LT(IndexOf("message:10021"), 0);
}


TEST_F(WindowInputTest, AStoredHotkeyQueuesItsActionAndWakesTheWindow) {
  RegisterBuiltinActions();
  // The stored row must exist before CreateForm, because the wait below expects the form to grab
  // its key and modifier pair.
  ASSERT_TRUE(Database::Config().ExecSql(
      L"INSERT INTO [actions] ([name],[key],[mod]) VALUES ('transport.volume.mute.toggle',120,3);"));
  // Outlives the window's control thread even when a check below fails.
  static FakeHotkeys state;
  // Every backend the form asks for shares the one static state, so the test sees what the form's
  // control thread grabs.
  mainwin::SetHotkeyBackendFactory([] { return std::make_unique<FakeBackend>(state); });
  TfrmMain& form = *CreateForm();
  // Ctrl+Alt+F9 was grabbed for the action.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        std::lock_guard<std::mutex> lock(state.mutex);
        // The control thread writes held, so it is read under the same mutex.
        for (const auto& [id, combo] : state.held)
          if (combo == std::pair<std::uint32_t, std::uint32_t>{120, 3}) return true;
        return false;
      },
      5000));
  Settle(form);
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    // Setting press stands for the key press the fake backend reports. The test then waits for the
    // form's checkpoint.
    state.press = std::pair<std::uint32_t, std::uint32_t>{120, 3};
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return IndexOf("message:10001") >= 0; }, 5000));
}

TEST_F(WindowInputTest, TheDesktopsMediaControlsRaiseTheWindowOnAPrivateBus) {
  ASSERT_TRUE(testsupport::PrivateBus::Available());
  testsupport::PrivateBus bus;
  ASSERT_TRUE(bus.Start());
  const QString address = bus.Address();
  // The address is set before the form is created, so the form's media service registers on the
  // private bus.
  SetMprisBusAddress(address);
  {
    QDBusConnection client = QDBusConnection::connectToBus(address, "window-test-client");
    TfrmMain& form = *CreateForm();
    EXPECT_TRUE(form.HasMediaControls());
    form.Hide();
    // The reply is not waited for. The test waits instead for the form to become visible while
    // qWaitFor runs the event loop.
    client.asyncCall(QDBusMessage::createMethodCall(MprisService::kServiceName,
                                                    MprisService::kObjectPath,
                                                    MprisService::kRootInterface, "Raise"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.isVisible(); }, 5000));
    // The form is destroyed while the bus and the client connection are still up. Both are torn
    // down after it.
    DestroyForm();
  }
  QDBusConnection::disconnectFromBus("window-test-client");
  SetMprisBusAddress(QString());
}

TEST_F(WindowInputTest, ScreenshotOfTheWindow) {
  TfrmMain& form = ShowForm();
  form.resize(960, 600);
  form.ShowNotification(0, L"3 files, 1.2 MB", -1);
  QCoreApplication::processEvents();
  const QImage shot = form.grab().toImage();
  ASSERT_FALSE(shot.isNull());
  // The image is saved only when the variable is set. Otherwise the test checks only that the grab
  // is not null.
  const char* dir = std::getenv("QV_SCREENSHOT_DIR");
  if (dir) {
    EXPECT_TRUE(shot.save(QString::fromUtf8(dir) + "/window.png"));
  }
}

}  // namespace
}  // namespace mainwintest
