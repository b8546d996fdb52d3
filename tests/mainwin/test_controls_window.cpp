// The controls of the main window, used as a user would through the real
// window: the menu's playback items, the time display, the volume bar,
// the A-B and stop buttons, the visualisation splitter and Play after a
// row was focused. Each case runs on the same window, one after another.
// Then the looks a popup menu leaves behind.
#include "MainFormFixture.h"

#include <cmath>
#include <functional>

#include <QActionGroup>
#include <QCoreApplication>
#include <QDir>
#include <QMenu>

#include "audio/BassPlayer.h"
#include "audio/BassStream.h"
#include "audio/LoopRegion.h"
#include "browse/FileListView.h"
#include "controls/VolumeBar.h"
#include "i18n/Localization.h"
#include "platform/audiolib/Testing.h"
#include "platform/forms/VclUtils.h"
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
using namespace audio;
using namespace controls;
using namespace mainwin;

namespace mainwintest {
namespace {

namespace keys = config_keys;
using testsupport::WindowDriver;

// Fixture for driving the real main window as a user would: each test gets a shown window that
// lists a temporary folder of three equal WAV files, plus helpers that walk the main menu, read
// its check marks and read the paused stream's position.
class ControlsWindowTest : public MainFormTest {
 protected:
  // The engine's manual clock: a position read after a seek is the sought
  // one, however slow the machine.
  void SetUp() override {
    // The manual clock is on before the base set-up runs and stays on until after its tear-down,
    // so the window's whole life runs on it and output only advances when a case calls
    // AdvanceOutput.
    audiolib::testing::SetManualClock(true);
    MainFormTest::SetUp();
    // The cases find menu items by their English captions, such as "Sequential" or "Stop with
    // fade-out", so the English texts must be loaded before the window is built.
    ASSERT_TRUE(GetLocalization().Load(L"english"));
    // Ten seconds each, so that a seek of 3.5 % is well inside the file.
    const std::string wav = testsupport::ConstantWav(441000, 2, 44100, 1000);
    // Three files with the same content, so whichever row plays, the seeks and the ten-second
    // length in the cases below hold the same way.
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) folder_.Write(name, wav);
    // The window lists this folder at start; ShowListedForm waits for exactly these three rows.
    ASSERT_TRUE(Database::Config().Set(keys::kBrowserLastLocation,
                                       text::FileNameToWide(folder_.path())));
    ASSERT_TRUE(Database::Config().Set(keys::kAutoAlignColumns, false));
    // Turns on the time display, whose text the click and wheel cases below aim at.
    ASSERT_TRUE(Database::Config().Set(keys::kDisplayTime, true));
  }
  void TearDown() override {
    // Tear-down runs in the reverse order of set-up: the window goes while the manual clock is
    // still on.
    MainFormTest::TearDown();
    audiolib::testing::SetManualClock(false);
  }

  // The window shown, active and listing the folder's three files.
  TfrmMain& ShowListedForm() {
    // Waits first for any pending size or move of the shown window, then for the listing; the
    // count 3 is the three files written in SetUp.
    TfrmMain& form = ShowActiveForm();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.SizeMovePending(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return form.FileList() && form.FileList()->Tree().RootNodeCount() == 3; }, 20000))
        << "the folder was not listed";
    return form;
  }

  // Opens the main menu with the menu button and walks down `path`; the
  // last entry is clicked.
  static void ChooseFromMainMenu(WindowDriver& driver, const QStringList& path) {
    // Every entry but the last is opened as a submenu; the last is clicked in the deepest one. The
    // final wait makes sure no menu stays open when the next call presses the menu button.
    QMenu* menu = OpenMainMenu(driver, path.mid(0, path.size() - 1));
    if (menu) WindowDriver::ClickMenuItem(menu, path.back());
    EXPECT_TRUE(QTest::qWaitFor([] { return !WindowDriver::OpenMenu(); }, 5000));
  }
  // Opens the main menu and the submenus of `path`; the deepest one shown.
  static QMenu* OpenMainMenu(WindowDriver& driver, const QStringList& path) {
    // Waits until any earlier menu has closed, so the click on the menu button opens a fresh main
    // menu rather than landing on an old popup.
    EXPECT_TRUE(QTest::qWaitFor([] { return !WindowDriver::OpenMenu(); }, 5000));
    driver.Click("btnMenu");
    QMenu* menu = WindowDriver::WaitForMenu();
    // Once a submenu is not found the walk stays null to the end, and the expectation below
    // reports the broken path.
    for (const QString& sub : path) menu = menu ? WindowDriver::OpenSubmenu(menu, sub) : nullptr;
    EXPECT_NE(menu, nullptr);
    return menu;
  }
  // The check marks of `items` in the reopened submenu `path`.
  static std::vector<bool> MarksIn(WindowDriver& driver, const QStringList& path,
                                   const QStringList& items) {
    // Reopens the menu each time, so the marks read are the ones the menu rebuilds from the
    // window's current modes; an item that is not found counts as unchecked and fails its own
    // expectation.
    std::vector<bool> marks;
    QMenu* menu = OpenMainMenu(driver, path);
    for (const QString& text : items) {
      QAction* item = WindowDriver::MenuItem(menu, text);
      EXPECT_NE(item, nullptr) << text.toStdString();
      marks.push_back(item && item->isChecked());
    }
    // Closes every menu so the next ChooseFromMainMenu or MarksIn starts from a closed menu.
    WindowDriver::CloseMenus();
    return marks;
  }

  // The position of the paused stream once what was already on its way
  // out (after the pause or a seek) has been heard.
  static double SettledPosition(TfrmMain& form) {
    // Polls until six readings in a row are equal: with readings 0.10, 0.12, 0.12, 0.12, 0.12,
    // 0.12, 0.12 the counter goes 0, 0, 1, 2, 3, 4, 5 and 0.12 is returned. If the position never
    // settles within 5 s the expectation fails and the last reading is returned anyway.
    double last = -1.0;
    int same = 0;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          const double now = PositionRatio(form);
          same = now == last ? same + 1 : 0;
          last = now;
          return same >= 5;
        },
        5000));
    return last;
  }
  static double PositionRatio(TfrmMain& form) {
    // Stays -1 when there is no current stream, a value no real ratio takes.
    double ratio = -1.0;
    const BassStream* stream = form.Player().GetCurrentStream();
    if (stream) stream->GetPositionRatio(ratio);
    return ratio;
  }

  testsupport::TempDir folder_;
};

// One named step of the long test: the name labels failures through SCOPED_TRACE, and run performs
// the step on the shared window.
struct ControlCase {
  const char* name;
  std::function<void()> run;
};

// Runs every control case in order on one window; later cases rely on the state earlier ones
// leave, such as the pause that the seek case needs.
TEST_F(ControlsWindowTest, EveryControlDoesWhatItShows) {
  TfrmMain& form = ShowListedForm();
  WindowDriver driver(form);
  browse::FileListView& list = *form.FileList();
  // Window position and drag count at the start; the volume bar case and the end of the test check
  // that neither changed.
  const QPoint origin = form.pos();
  const int dragsAtStart = forms::WindowDragsStarted();

  const std::vector<ControlCase> cases = {
      {"Play with nothing loaded plays the focused row",
       [&] {
         // Needs a window that has loaded nothing yet, so Play has no stream to resume and must
         // take the focused row.
         ASSERT_TRUE(form.CurrentStreamPath().empty());
         // The second row, not the first, so the check shows that Play follows the focus rather
         // than starting the list at its top.
         treeview::Node* second = list.Tree().GetNext(list.Tree().GetFirst());
         list.FocusFileNode(second, browse::PlayOnFocus::No);
         ASSERT_TRUE(form.CurrentStreamPath().empty());
         driver.Click("btnTransPlay");
         EXPECT_EQ(form.CurrentStreamPath(), list.RowPath(second));
       }},
      {"Pause holds the position for the seeks below",
       [&] {
         driver.Click("btnTransPause");
         ASSERT_TRUE(QTest::qWaitFor(
             [&] { return form.Player().GetCurrentStream()->IsPaused(); }, 5000));
       }},
      {"A click on the time text toggles remaining time, beside it nothing",
       [&] {
         // Clicks on the text toggle remaining time, a click 3 px right of the text does not: on,
         // beside, on gives not-before, not-before, before.
         TPaintTimeDisplay& time = *form.TimeDisplay();
         ASSERT_TRUE(QTest::qWaitFor([&] { return !time.TextRect().IsEmpty(); }, 5000));
         const TRect text = time.TextRect();
         const QPoint onText((text.Left + text.Right) / 2, (text.Top + text.Bottom) / 2);
         const QPoint beside(text.Right + 3, onText.y());
         // Keeps the "beside" point inside the paint box, so that click really reaches the control
         // and is ignored by it.
         ASSERT_LT(beside.x(), Ui().Get<TPaintBox>("pbTransportTime")->width());
         const bool before = time.ShowRemaining();
         driver.Click("pbTransportTime", onText);
         EXPECT_EQ(time.ShowRemaining(), !before);
         driver.Click("pbTransportTime", beside);
         EXPECT_EQ(time.ShowRemaining(), !before);
         driver.Click("pbTransportTime", onText);
         EXPECT_EQ(time.ShowRemaining(), before);
       }},
      {"The wheel over the time text seeks, beside it sets the volume",
       [&] {
         const TRect text = form.TimeDisplay()->TextRect();
         const QPoint onText((text.Left + text.Right) / 2, (text.Top + text.Bottom) / 2);
         const QPoint beside(text.Right + 3, onText.y());
         const double start = SettledPosition(form);
         const float volume = form.Player().GetVolume();
         driver.Move("pbTransportTime", onText);
         // One notch is 120 units; on a ten-second file the 3.5 % step moves about 0.35 s, and a
         // ratio change of 0.035 plus or minus 0.01 is accepted.
         driver.Wheel("pbTransportTime", onText, -120);  // down: 3.5 % on
         EXPECT_NEAR(PositionRatio(form) - start, 0.035, 0.01);
         EXPECT_FLOAT_EQ(form.Player().GetVolume(), volume);
         // The seek lets the stream play on; paused again, the position holds.
         if (!form.Player().GetCurrentStream()->IsPaused()) driver.Click("btnTransPause");
         ASSERT_TRUE(QTest::qWaitFor(
             [&] { return form.Player().GetCurrentStream()->IsPaused(); }, 5000));
         const double sought = SettledPosition(form);
         driver.Move("pbTransportTime", beside);
         driver.Wheel("pbTransportTime", beside, -120);
         // With the stream paused, the wheel beside the text must leave the position within 0.003
         // of the sought one and only lower the volume.
         EXPECT_NEAR(SettledPosition(form), sought, 0.003);
         EXPECT_LT(form.Player().GetVolume(), volume);
       }},
      {"Dragging on the volume bar sets the volume and never moves the window",
       [&] {
         const int drags = forms::WindowDragsStarted();
         // The press at 0.2 of the bar sets the volume at once; moves with the button held follow
         // the pointer up to 0.6.
         driver.Press("pbVolumeBar", driver.At("pbVolumeBar", 0.2));
         EXPECT_NEAR(form.Player().GetVolume(), 0.2, 0.02);
         for (double f : {0.3, 0.45, 0.6}) driver.Move("pbVolumeBar", driver.At("pbVolumeBar", f));
         EXPECT_NEAR(form.Player().GetVolume(), 0.6, 0.02);
         driver.Release("pbVolumeBar", driver.At("pbVolumeBar", 0.6));
         // A move after the release must not change the volume, and no press on the bar may start
         // a window drag.
         driver.Move("pbVolumeBar", driver.At("pbVolumeBar", 0.9, 0.1));
         EXPECT_NEAR(form.Player().GetVolume(), 0.6, 0.02);
         EXPECT_EQ(forms::WindowDragsStarted(), drags);
         EXPECT_EQ(form.pos(), origin);
       }},
      {"A right press on A-B clears it",
       [&] {
         // One click sets A (state 1); the right press resets the state to 0 and drops the
         // selection that A made.
         driver.Click("btnTransABRepeat");
         ASSERT_EQ(form.ABState(), 1);
         driver.Click("btnTransABRepeat", Qt::RightButton);
         EXPECT_EQ(form.ABState(), 0);
         EXPECT_FALSE(form.GetSelection().HasSelection());
       }},
      {"Stop after A leaves no half-set A-B",
       [&] {
         // A is set and has made a selection; Stop must clear both once the stop has run.
         driver.Click("btnTransABRepeat");
         ASSERT_EQ(form.ABState(), 1);
         ASSERT_TRUE(form.GetSelection().HasSelection());
         driver.Click("btnTransStop");
         // On the manual clock the fade never ends by itself; 44100 / 2 frames is half a second of
         // output, more than the 250 ms fade.
         ASSERT_TRUE(audiolib::testing::AdvanceOutput(44100 / 2));  // the 250 ms fade-out
         EXPECT_TRUE(QTest::qWaitFor([&] { return form.ABState() == 0; }, 5000));
         EXPECT_FALSE(form.GetSelection().HasSelection());
       }},
      {"A right press on Stop opens the fade-out menu",
       [&] {
         driver.Click("btnTransStop", Qt::RightButton);
         QMenu* menu = WindowDriver::WaitForMenu();
         ASSERT_NE(menu, nullptr);
         EXPECT_NE(WindowDriver::MenuItem(menu, QStringLiteral("Stop with fade-out")), nullptr);
         WindowDriver::CloseMenus();
       }},
      {"Dragging the visualisation splitter lays the picture out again",
       [&] {
         // Drags the splitter 30 px down; the case passes once the visualisation's bitmap has been
         // rebuilt at the new paint box height.
         const int before = Ui().Get<TPaintBox>("pbViz")->height();
         const QPoint from = driver.At("splitterViz");
         driver.Drag("splitterViz", from, from + QPoint(0, 30));
         ASSERT_NE(Ui().Get<TPaintBox>("pbViz")->height(), before);
         EXPECT_TRUE(QTest::qWaitFor(
             [&] { return form.VizBitmapHeight() == Ui().Get<TPaintBox>("pbViz")->height(); },
             5000))
             << form.VizBitmapHeight() << " vs " << Ui().Get<TPaintBox>("pbViz")->height();
       }},
      {"The rescan button is there for the waveform and not for the analyzer",
       [&] {
         // Action updates run when the loop goes idle; a test's wait never does.
         auto rescanEnabled = [&] {
           Application->DoIdle();
           return Ui().Get<TSpeedButton>("btnTransRescan")->isEnabled();
         };
         const QStringList viz = {QStringLiteral("Visualization")};
         // After the analyzer is chosen the rescan button must be disabled, after the waveform
         // enabled.
         ChooseFromMainMenu(driver, viz + QStringList{QStringLiteral("Analyzer: Logarithmic")});
         EXPECT_FALSE(rescanEnabled());
         ChooseFromMainMenu(driver, viz + QStringList{QStringLiteral("Waveform")});
         EXPECT_TRUE(rescanEnabled());
       }},
      {"The next file starts at zoom 1",
       [&] {
         // Zoom 2 is set on the playing file; the wait covers the file change, after which the
         // zoom must be back at 1.
         form.SetVertZoomFactor(2.0f, false);
         ASSERT_FLOAT_EQ(form.GetVizSettings().vertZoom, 2.0f);
         const std::wstring before = form.CurrentStreamPath();
         driver.Click("btnTransNext");
         ASSERT_TRUE(QTest::qWaitFor([&] { return form.CurrentStreamPath() != before; }, 5000));
         EXPECT_FLOAT_EQ(form.GetVizSettings().vertZoom, 1.0f);
       }},
      {"A key reaches the window through the focused list",
       [&] {
         const bool shown = Ui().Get<TPanel>("panLeft")->isVisible();
         // F4 sent to the file list must toggle the left panel, and a second F4 restores its first
         // visibility.
         driver.Key("vtFiles", Qt::Key_F4);
         EXPECT_NE(Ui().Get<TPanel>("panLeft")->isVisible(), shown);
         driver.Key("vtFiles", Qt::Key_F4);
         EXPECT_EQ(Ui().Get<TPanel>("panLeft")->isVisible(), shown);
       }},
      {"The advance order's items are one radio group, the switches check boxes",
       [&] {
         // QMenu draws the members of an exclusive action group as radio items.
         QMenu* menu = OpenMainMenu(driver, {QStringLiteral("Playback")});
         QActionGroup* group = nullptr;
         // The first item's group becomes the reference; every other order item must be in that
         // same exclusive group.
         for (const char* text : {"Sequential", "Random", "Shuffle (coming in Beta)"}) {
           QAction* item = WindowDriver::MenuItem(menu, QString::fromLatin1(text));
           ASSERT_NE(item, nullptr) << text;
           ASSERT_NE(item->actionGroup(), nullptr) << text;
           EXPECT_TRUE(item->actionGroup()->isExclusive()) << text;
           if (!group) group = item->actionGroup();
           EXPECT_EQ(item->actionGroup(), group) << text;
         }
         // The switches have no group, so QMenu draws them as check boxes.
         for (const char* text : {"Stop after current", "Loop", "Resume playback on startup"}) {
           QAction* item = WindowDriver::MenuItem(menu, QString::fromLatin1(text));
           ASSERT_NE(item, nullptr) << text;
           EXPECT_EQ(item->actionGroup(), nullptr) << text;
         }
         WindowDriver::CloseMenus();
       }},
      {"The playback items set their modes and show them when the menu reopens",
       [&] {
         const QStringList playback = {QStringLiteral("Playback")};
         const QStringList items = {QStringLiteral("Sequential"), QStringLiteral("Random"),
                                    QStringLiteral("Stop after current"), QStringLiteral("Loop")};
         // Defaults: Sequential checked, the others not.
         EXPECT_EQ(MarksIn(driver, playback, items), (std::vector<bool>{true, false, false, false}));
         ChooseFromMainMenu(driver, playback + QStringList{QStringLiteral("Random")});
         EXPECT_EQ(form.AdvanceMode(), 1);
         ChooseFromMainMenu(driver, playback + QStringList{QStringLiteral("Stop after current")});
         EXPECT_EQ(form.StopMode(), 1);
         ChooseFromMainMenu(driver, playback + QStringList{QStringLiteral("Loop")});
         EXPECT_EQ(form.PlayMode(), 1);
         EXPECT_EQ(MarksIn(driver, playback, items), (std::vector<bool>{false, true, true, true}));
         // Choosing Loop a second time turns it off, while Stop after current keeps its mark,
         // giving true, false, true, false; StopMode 1 is checked again after the window is gone.
         ChooseFromMainMenu(driver, playback + QStringList{QStringLiteral("Sequential")});
         ChooseFromMainMenu(driver, playback + QStringList{QStringLiteral("Loop")});
         EXPECT_EQ(form.AdvanceMode(), 0);
         EXPECT_EQ(form.PlayMode(), 0);
         EXPECT_EQ(MarksIn(driver, playback, items), (std::vector<bool>{true, false, true, false}));
       }},
      {"The resume switch turns off and shows it",
       [&] {
         const QStringList playback = {QStringLiteral("Playback")};
         const QStringList item = {QStringLiteral("Resume playback on startup")};
         // Resume starts on; one choice turns it off, and the saved setting is checked after the
         // window is destroyed.
         ASSERT_EQ(MarksIn(driver, playback, item), std::vector<bool>{true});
         ChooseFromMainMenu(driver, playback + item);
         EXPECT_EQ(MarksIn(driver, playback, item), std::vector<bool>{false});
       }},
      {"The compact volume bar is 110 wide and back to 200",
       [&] {
         auto toggleCompact = [&] {
           // Right click on the bar, choose the compact item, then wait until the menu has closed
           // before the widths are read.
           driver.Click("pbVolumeBar", driver.At("pbVolumeBar"), Qt::RightButton);
           QMenu* menu = WindowDriver::WaitForMenu();
           ASSERT_NE(menu, nullptr);
           WindowDriver::ClickMenuItem(menu, QStringLiteral("Compact volume bar"));
           EXPECT_TRUE(QTest::qWaitFor([] { return !WindowDriver::OpenMenu(); }, 5000));
         };
         // The buttons after the bar follow it at once, in its row.
         auto expectFlowed = [&] {
           // Mute starts one pixel past the bar's right edge and rescan one past mute, all on the
           // bar's top line, and rescan must end inside the right flow panel.
           const QRect bar = Ui().Get<TPaintBox>("pbVolumeBar")->geometry();
           const QRect mute = Ui().Get<TSpeedButton>("btnTransMute")->geometry();
           const QRect rescan = Ui().Get<TSpeedButton>("btnTransRescan")->geometry();
           EXPECT_EQ(mute.left(), bar.right() + 1);
           EXPECT_EQ(mute.top(), bar.top());
           EXPECT_EQ(rescan.left(), mute.right() + 1);
           EXPECT_EQ(rescan.top(), bar.top());
           TFlowPanel* half = Ui().Get<TFlowPanel>("fpanTransRight");
           EXPECT_LE(rescan.right(), half->Width()) << "the row does not fit its half";
         };
         // Three toggles go 200, 110, 200, 110; the odd count leaves the bar compact, and 110 is
         // read back from the settings at the end.
         ASSERT_EQ(Ui().Get<TPaintBox>("pbVolumeBar")->width(), 200);
         expectFlowed();
         toggleCompact();
         EXPECT_EQ(Ui().Get<TPaintBox>("pbVolumeBar")->width(), 110);
         expectFlowed();
         toggleCompact();
         EXPECT_EQ(Ui().Get<TPaintBox>("pbVolumeBar")->width(), 200);
         expectFlowed();
         toggleCompact();  // kept for the next start
         EXPECT_EQ(Ui().Get<TPaintBox>("pbVolumeBar")->width(), 110);
         expectFlowed();
       }},
  };
  // Each case runs under its own trace name; after a fatal failure the remaining cases are
  // skipped, since they build on the state the failed one should have left.
  for (const ControlCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.run();
    if (HasFatalFailure()) return;
  }
  // Across all cases no press may have started a window drag, such as one falling through to a
  // panel.
  EXPECT_EQ(forms::WindowDragsStarted(), dragsAtStart) << "a press reached a panel";

  // The visualisation may have hidden the pointer; the close shows it.
  Ui().Get<TPaintBox>("pbViz")->setCursor(Qt::BlankCursor);
  // The close must restore the pointer hidden just above; the settings are read only after the
  // window is destroyed, so they hold what the window saved.
  CloseForm();
  EXPECT_NE(Ui().Get<TPaintBox>("pbViz")->cursor().shape(), Qt::BlankCursor);
  DestroyForm();
  EXPECT_EQ(Database::Config().Get(keys::kVolumeBarWidth), 110);
  EXPECT_FALSE(Database::Config().Get(keys::kResume));
  EXPECT_EQ(Database::Config().Get(keys::kStopMode), 1);
}

// A popup menu takes the pointer from the control that opened it: once the
// pointer has been over the menu and gone elsewhere, the control looks as
// before it was hovered (no raised frame, no pressed header cell).
TEST_F(ControlsWindowTest, APopupMenuLeavesNoHoverLookBehind) {
  // Checks that after a right-click menu has been opened, hovered and closed, the stop button and
  // the file list header look as they did before any hover.
  TfrmMain& form = ShowListedForm();
  WindowDriver driver(form);
  treeview::TreeHeader& header = form.FileList()->Tree().Header();
  ASSERT_TRUE(header.isVisible());
  TSpeedButton* stop = Ui().Get<TSpeedButton>("btnTransStop");
  // A quarter across the header, mapped into the list's coordinates because the driver aims at the
  // control named "vtFiles".
  const QPoint onHeader =
      header.mapTo(Ui().Get<QWidget>("vtFiles"), QPoint(header.width() / 4, header.height() / 2));
  // Moves the pointer to the footer, away from both controls tested here.
  auto away = [&] { driver.Move("panFooter", driver.At("panFooter", 0.9)); };
  auto image = [](QWidget* w) { return w->grab().toImage(); };
  // Opens the control's menu with the right button, moves over it, closes it.
  auto throughMenu = [&](const char* name, QPoint at) {
    driver.Move(name, at);
    driver.Click(name, at, Qt::RightButton);
    QMenu* menu = WindowDriver::WaitForMenu();
    ASSERT_NE(menu, nullptr) << name;
    // Puts the pointer over the open menu near its bottom, so it has left the control before the
    // menu closes.
    QTest::mouseMove(menu->windowHandle(), QPoint(menu->width() / 2, menu->height() - 4));
    WindowDriver::CloseMenus();
    away();
  };

  // The plain image is taken with the pointer away; if hovering did not change it, the comparison
  // after the menu would prove nothing, so the test stops there.
  away();
  const QImage stopPlain = image(stop);
  driver.Move("btnTransStop", driver.At("btnTransStop"));
  ASSERT_NE(image(stop), stopPlain) << "no hover frame to test";
  throughMenu("btnTransStop", driver.At("btnTransStop"));
  EXPECT_FALSE(stop->underMouse());
  EXPECT_EQ(image(stop), stopPlain);

  // Taken after the stop button's round has ended with the pointer away, so the header is in its
  // plain look.
  const QImage headerPlain = image(&header);
  throughMenu("vtFiles", onHeader);
  EXPECT_EQ(image(&header), headerPlain);
}

}  // namespace
}  // namespace mainwintest
