// Settings written at the close and read at the next start, with the
// storage class of every value as SQLite keeps it; the window's command
// line and its pending start.
#include <sqlite3.h>
#include <unistd.h>

#include <optional>

#include "MainFormFixture.h"
#include "audio/BassPlayer.h"
#include "storage/ConfigKeys.h"
#include "storage/ConfigStorage.h"
#include "storage/StorageTestUtil.h"
#include "storage/Storages.h"

using namespace core;
using namespace forms;
using namespace storage;
using namespace mainwin;

namespace mainwintest {
namespace {

// (type, value as text) of one setting, read straight from the file.
struct Stored {
  // Storage class as SQLite's typeof() names it, such as "integer", "real", "text" or "null", so a
  // test can tell a stored 1 from a stored 1.0 or "1".
  std::string type;
  // The value cast to text; a NULL value reads as "", which is why an empty resume file shows up
  // below as {"null", ""}.
  std::string value;
  // Defaulted equality compares the class and the text together, so EXPECT_EQ on an
  // optional<Stored> fails on either.
  bool operator==(const Stored&) const = default;
};

// Reads one setting through a separate read-only connection of its own, so it shows what reached
// the file. It gives nullopt when the file cannot be opened or no row has that name.
std::optional<Stored> ReadStored(const std::string& dbPath, const char* name) {
  sqlite3* db = nullptr;
  std::optional<Stored> out;
  // When the open fails, out stays empty and the function falls through to the close and returns
  // nullopt.
  if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    // For example, a REAL 0.5 reads as ("real", "0.5") and an INTEGER 0 as ("integer", "0").
    sqlite3_prepare_v2(db, "SELECT typeof(value), CAST(value AS TEXT) FROM config WHERE name = ?",
                       -1, &stmt, nullptr);
    // SQLITE_STATIC means the name is not copied, so it must live until the statement is
    // finalized, which happens before this function returns.
    sqlite3_bind_text(stmt, 1, name, -1, SQLITE_STATIC);
    // Only the first matching row is read; no row leaves out empty.
    if (sqlite3_step(stmt) == SQLITE_ROW) {
      // sqlite3_column_text returns a null pointer for a NULL value; it is mapped to "" here.
      const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
      // Column 0 is typeof()'s result, which is always a text, so it is used without a null check.
      out = Stored{reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                   value ? value : ""};
    }
    // The statement is finalized before the connection is closed.
    sqlite3_finalize(stmt);
  }
  // The close also runs after a failed open, since sqlite3_open_v2 can hand back a handle even
  // when it fails.
  sqlite3_close(db);
  return out;
}

// Each test works on the fixture's data folder, whose config-2.db is the file the window writes
// its settings to.
class SettingsTest : public MainFormTest {
 protected:
  // A second start on the same data folder.
  void Restart() {
    // The first window is destroyed before the second is built, and the global events, the
    // application's terminated flag and the build date are reset in between, so the second start
    // sees only what was stored.
    DestroyForm();
    ResetGlobalEvents();
    Application->ClearTerminated();
    mainwin::ResetBuildDateForTesting();
    CreateForm();
  }
  std::optional<Stored> Read(const char* name) const {
    // Reads straight from config-2.db in the data folder.
    return ReadStored(DataFile("config-2.db"), name);
  }
};

TEST_F(SettingsTest, CloseWritesEachKeyWithItsStorageClassAndTheNextStartRestoresThem) {
  TfrmMain& form = *CreateForm();
  // Each setter is passed false, and the closing save below is what writes every value.
  form.SetStopMode(1, false);
  form.SetRepeatMode(1);
  Ui().Get<TMenuItem>("pmoPlayAutoPlay")->SetChecked(false);
  form.Player().SetVolume(0.5f, false);
  // 0x104 is 260, the number expected in the file; after the restart it shows as mono merge down
  // with mono mix up.
  form.SetWaveformFlags(0x104, false);
  // 0x100 is 256 in the file.
  form.SetAnalyzerFlags(0x100u, false);
  Ui().Get<TMenuItem>("pmvCompactVolumeBar")->Click();  // the bar becomes 110 wide
  form.SetLeftPanelVisible(0);
  form.SetVizVisible(0, false);
  form.SetUsePeakCache(false);
  form.SetSleepTimerMethod(5);
  // The close writes the settings that the table below reads back.
  CloseForm();

  // Booleans are kept as integers (auto play off is 0), while the volume and the resume fraction
  // are kept as reals.
  const std::vector<std::pair<const char*, Stored>> expected = {
      {"sound.output_sample_rate", {"integer", "44100"}},
      {"transport.stop_mode", {"integer", "1"}},
      {"transport.repeat_mode", {"integer", "1"}},
      {"transport.volume_type", {"integer", "0"}},
      {"transport.volume", {"real", "0.5"}},
      {"transport.auto_play", {"integer", "0"}},
      {"startup.resume", {"integer", "1"}},
      {"interface.viz_type", {"integer", "1"}},
      {"interface.waveform_flags", {"integer", "260"}},
      {"interface.analyzer_flags", {"integer", "256"}},
      {"interface.display_viz", {"integer", "0"}},
      // The level meter counts as shown only with the visualisation.
      {"interface.display_level_meter", {"integer", "0"}},
      {"interface.display_left_panel", {"integer", "0"}},
      {"interface.display_right_panel", {"integer", "0"}},
      {"advanced.use_peak_cache", {"integer", "0"}},
      {"advanced.use_accurate_prescans", {"integer", "0"}},
      {"window.actual_width", {"integer", "704"}},
      {"window.actual_height", {"integer", "528"}},
      {"window.maximized", {"integer", "0"}},
      {"window.viz_height", {"integer", "102"}},
      {"window.volume_bar_width", {"integer", "110"}},
      {"features.sleep_timer_method", {"integer", "5"}},
      // An empty text is stored as NULL.
      {"startup.resume_file", {"null", ""}},
      {"startup.resume_fract_pos", {"real", "0.0"}},
      {"startup.resume_state", {"integer", "0"}},
  };
  // Each key is checked for both its storage class and its text; the key's name is printed on a
  // failure.
  for (const auto& [name, value] : expected) EXPECT_EQ(Read(name), value) << name;
  // These three keys have no row at all after the close.
  EXPECT_EQ(Read("interface.display_volume_bar"), std::nullopt);
  EXPECT_EQ(Read("interface.auto_reload_themes"), std::nullopt);
  EXPECT_EQ(Read("window.stay_on_top"), std::nullopt);

  // A second start reads back what the close wrote.
  Restart();
  // The form reference taken before Restart named the destroyed first window, so the rest of the
  // test goes through form_.
  TfrmMain& again = *form_;
  EXPECT_EQ(again.StopMode(), 1);
  EXPECT_EQ(again.RepeatMode(), 1);
  EXPECT_FALSE(Ui().Get<TMenuItem>("pmoPlayAutoPlay")->Checked());
  EXPECT_FLOAT_EQ(again.Player().GetVolume(), 0.5f);
  EXPECT_EQ(again.GetVizSettings().waveformFlags, 0x104u);
  EXPECT_TRUE(Ui().Get<TSpeedButton>("btnTransMonoMerge")->Down());
  EXPECT_FALSE(Ui().Get<TSpeedButton>("btnTransMonoMix")->Down());
  EXPECT_EQ(again.AnalyzerFlags(), 0x100u);
  EXPECT_FALSE(Ui().Get<TPanel>("panLeft")->Visible());
  EXPECT_FALSE(Ui().Get<TPanel>("panViz")->Visible());
  // The level meter stays hidden with the hidden visualisation, matching the 0 stored for it
  // above.
  EXPECT_FALSE(Ui().Get<TPaintBox>("pbLevelMeter")->Visible());
  // With the peak cache stored off, the peak-cache event is not set on the new start.
  EXPECT_FALSE(GetGlobalEvent(kEventPeakCacheOn).IsSet());
  EXPECT_EQ(again.SleepTimerMethod(), 5u);
  // The size comes back as the 704 x 528 written by the close.
  EXPECT_EQ(again.geometry().size(), QSize(704, 528));
}

TEST_F(SettingsTest, SavingWhileTheVisualisationIsHiddenKeepsThePanelsOwnFlags) {
  TfrmMain& form = *CreateForm();
  form.SetVizVisible(0, false);
  // Saves without closing, so the window's own state can still be checked afterwards.
  form.SaveSettings();
  // The level meter's own flag stays set while its panel is hidden.
  EXPECT_TRUE(Ui().Get<TPaintBox>("pbLevelMeter")->Visible());
  // IsLevelMeterVisible is false while the visualisation is hidden even though the paint box's own
  // flag stays set; showing the visualisation makes it true again.
  EXPECT_FALSE(form.IsLevelMeterVisible());
  form.SetVizVisible(1, false);
  EXPECT_TRUE(form.IsLevelMeterVisible());
}

TEST_F(SettingsTest, OutOfRangeStoredModesAreFoldedAndTheRightPanelStaysHidden) {
  // The values are written before the window exists, so the start reads them: the stop mode -3
  // comes back as 1, the play mode 7 as 0 and the volume type 3 as 0.
  Database::Config().SetInt(L"transport.stop_mode", -3);
  Database::Config().SetInt(L"transport.play_mode", 7);
  Database::Config().SetInt(L"transport.volume_type", 3);
  // The right panel is stored as shown, yet it starts hidden.
  Database::Config().SetInt(L"interface.display_right_panel", 1);
  // A height of 5000 and a width of -20 are both cut to three quarters of the client area, as
  // checked below.
  Database::Config().SetInt(L"window.viz_height", 5000);
  Database::Config().SetInt(L"window.left_panel_width", -20);
  TfrmMain& form = *CreateForm();
  EXPECT_EQ(form.StopMode(), 1);
  EXPECT_EQ(form.PlayMode(), 0);
  EXPECT_EQ(form.VolumeType(), 0);
  EXPECT_FALSE(Ui().Get<TPanel>("panRight")->Visible());
  // Cut to three quarters of the client size; a negative width reads as huge.
  EXPECT_EQ(Ui().Get<TPanel>("panViz")->Height(), form.ClientHeight() * 3 / 4);
  EXPECT_EQ(Ui().Get<TPanel>("panLeft")->Width(), form.ClientWidth() * 3 / 4);
}

TEST_F(SettingsTest, ClosedMaximizedRestoresTheNormalRectangleThenMaximizes) {
  // Remembering the position is switched on for this start.
  Database::Config().SetBool(L"window.remember_position", true);
  TfrmMain& form = *CreateForm();
  // The normal rectangle is set before maximizing, so it is that rectangle, not the maximized one,
  // that the close stores.
  form.setGeometry(20, 30, 660, 420);
  form.showMaximized();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.isMaximized(); }, 5000));
  CloseForm();
  // The maximized flag is stored together with the normal width and left edge (660 and 20), not
  // the maximized size.
  EXPECT_EQ(Read("window.maximized"), (Stored{"integer", "1"}));
  EXPECT_EQ(Read("window.actual_width"), (Stored{"integer", "660"}));
  EXPECT_EQ(Read("window.actual_left"), (Stored{"integer", "20"}));

  Restart();
  // After the restart the window maximizes again, and its normal geometry is the stored rectangle
  // that un-maximizing returns to.
  EXPECT_TRUE(QTest::qWaitFor([&] { return form_->isMaximized(); }, 5000));
  EXPECT_EQ(form_->normalGeometry(), QRect(20, 30, 660, 420));
}

// A window whose native window a test can take away.
class WindowlessForm : public TfrmMain {
 public:
  // QWidget::destroy is protected, so this subclass exposes it. Hiding first and then destroying
  // leaves the widget object alive without a native window.
  void DropNativeWindow() {
    hide();
    destroy();
  }
};

TEST_F(SettingsTest, WithoutANativeWindowThePlacementKeysAreDeleted) {
  // The window is built directly instead of through CreateForm, and is made form_ and the
  // application's main form so the fixture treats it as the window under test.
  auto* windowless = new WindowlessForm();
  form_ = windowless;
  Application->SetMainForm(form_);
  TfrmMain& form = *form_;
  form.SaveSettings();
  // With a native window, the first save writes the placement (a width of 704).
  ASSERT_EQ(Read("window.actual_width"), (Stored{"integer", "704"}));
  windowless->DropNativeWindow();  // no placement can be read now
  // The second save runs with no native window to read a placement from.
  form.SaveSettings();
  // All five placement keys are removed instead of keeping the first save's values.
  for (const char* name : {"window.actual_left", "window.actual_top", "window.actual_width",
                           "window.actual_height", "window.maximized"})
    EXPECT_EQ(Read(name), std::nullopt) << name;
  // The visualisation height does not depend on the native window, so it is still written.
  EXPECT_EQ(Read("window.viz_height"), (Stored{"integer", "102"}));
}

// ---- Command line ---------------------------------------------------------------

TEST_F(SettingsTest, CommandLineSetsThePendingStartOnlyForAnExistingFile) {
  // Only the file's existence matters here; its content is just "RIFF".
  const std::string file = data_.Write("a.wav", "RIFF");
  const std::wstring path = text::FileNameToWide(file);
  // A resume point at 0.9 for the same file, which the command line must win over.
  Database::Config().SetString(L"startup.resume_file", path);
  Database::Config().SetDouble(L"startup.resume_fract_pos", 0.9);
  // The hook supplies the command line that the window reads while it is being built.
  GetMainFormHooks().commandLine = [&] {
    return L"quorvel \"" + path + L"\" --start-fract=0.5 --start-ramp=3000";
  };
  TfrmMain& form = *CreateForm();
  // The command line took the file; the resume point was not consulted.
  EXPECT_EQ(form.GetPendingStart(), (mainwin::PendingStart{0.5, 0, 3000}));

  // taken is what HandleCommandLine is expected to return, and pending is the pending start
  // expected after it.
  struct Case {
    std::wstring commandLine;
    bool taken;
    mainwin::PendingStart pending;
  };
  // A line with no file is not taken. A missing file or a folder is taken but sets no pending
  // start. A NaN fraction reads as 0.0 and a fraction of 2 as 1.0, and ramps of 1e999 or -5 both
  // end as 0.
  const Case cases[] = {
      {L"quorvel --start-fract=0.5", false, {}},
      {L"quorvel", false, {}},
      {L"quorvel /no/such/file.flac --start-fract=0.5 --start-ramp=100", true, {}},
      {L"quorvel \"" + path + L"\" --start-fract=nan --start-ramp=1e999", true, {0.0, 0, 0}},
      {L"quorvel \"" + path + L"\" --start-fract=2 --start-ramp=-5", true, {1.0, 0, 0}},
      {L"quorvel \"" + text::FileNameToWide(data_.path()) + L"\" --start-fract=0.5", true, {}},
  };
  for (const Case& c : cases) {
    // Clearing before each case keeps the previous case's pending start from being counted.
    form.ClearPendingStart();
    EXPECT_EQ(form.HandleCommandLine(c.commandLine, true), c.taken) << text::WideToUtf8(c.commandLine);
    EXPECT_EQ(form.GetPendingStart(), c.pending) << text::WideToUtf8(c.commandLine);
  }
  // An empty command line is not taken.
  EXPECT_FALSE(form.HandleCommandLine(L"", true));
  EXPECT_FALSE(form.ExitAfterPeakScan());
  // The switch alone sets the exit-after-peak-scan flag.
  form.HandleCommandLine(L"quorvel --exit-after-peak-scan", true);
  EXPECT_TRUE(form.ExitAfterPeakScan());
  // A later command line delivered through OnCopyData, without that switch, turns the flag off
  // again.
  form.OnCopyData(1, L"quorvel /x.flac");
  EXPECT_FALSE(form.ExitAfterPeakScan());
}

TEST_F(SettingsTest, NothingPlayingAtTheCloseStoresAnEmptyResumePoint) {
  // An old resume point whose file does not exist.
  Database::Config().SetString(L"startup.resume_file", L"/old/file.flac");
  Database::Config().SetDouble(L"startup.resume_fract_pos", 0.4);
  TfrmMain& form = *CreateForm();
  // The stored file does not exist, so the start makes no pending start from it.
  EXPECT_EQ(form.GetPendingStart(), mainwin::PendingStart{});
  CloseForm();
  // With nothing playing at the close, the old resume point is overwritten: the file becomes NULL
  // and the fraction 0.0.
  EXPECT_EQ(Read("startup.resume_file"), (Stored{"null", ""}));
  EXPECT_EQ(Read("startup.resume_fract_pos"), (Stored{"real", "0.0"}));
}

// The settings file is found damaged while the window runs (opening the
// main menu reads its marks through a damaged page): the footer says so
// once, and the close writes nothing into the damaged file, which is marked
// so that the next start checks it and asks.
TEST_F(SettingsTest, DamageFoundWhileRunningIsSaidOnceAndTheCloseWritesNothingIntoIt) {
  // No column-fit notice of the small test window may come over the footer.
  ASSERT_TRUE(Database::Config().Set(config_keys::kAutoAlignColumns, false));
  // The window is shown and active before the file is damaged under it.
  ShowActiveForm();
  const std::string path = DataFile("config-2.db");
  // The page of the names' index: every read by name passes it.
  ASSERT_TRUE(storagetest::DamageTablePage(path, "sqlite_autoindex_config_1", true));
  // The bytes are taken after the damage, so an equal file after the close shows that the close
  // wrote nothing.
  const std::string bytes = storagetest::FileBytes(path);
  auto footer = [this] { return Ui().Get<TLabel>("labFooterText")->Caption(); };
  const std::wstring said =
      L"Error: config-2.db: database disk image is malformed. Nothing more is saved in it; the "
      L"next start offers to set it aside.";

  // Opening the main menu reads through the damaged page, which is the first time the damage is
  // found.
  OpenAndCloseMainMenu();
  ASSERT_TRUE(QTest::qWaitFor([&] { return footer() == said; }, 5000))
      << text::WideToUtf8(footer());
  // Clearing the notice lets a second report, if one came, show in the footer again.
  Ui().Click("btnFooterClearNotify");
  ASSERT_TRUE(QTest::qWaitFor([&] { return footer() != said; }, 5000));
  // The damaged page is read a second time.
  OpenAndCloseMainMenu();
  // A queued call runs after the events already waiting, so once it has run, any second notice
  // from this menu open would already be showing.
  bool later = false;
  QMetaObject::invokeMethod(
      qApp, [&later] { later = true; }, Qt::QueuedConnection);
  ASSERT_TRUE(QTest::qWaitFor([&] { return later; }, 5000));
  EXPECT_NE(footer(), said) << "said once";

  // The close has to leave the damaged file as it was.
  CloseAndDestroy();
  EXPECT_EQ(storagetest::FileBytes(path), bytes) << "nothing written into the damaged file";
  // The marker file beside the database exists: access with F_OK returns 0 for an existing path.
  EXPECT_EQ(::access((path + ".damage-found").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace mainwintest
