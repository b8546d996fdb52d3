/*
 * Checks how the main window decides what to open at start. DecideCommandLine turns a command line
 * into an exit flag, a path and a start position. DecideResume turns the stored last-played state
 * into a path and a pending start. Both take a file predicate, so their tables need no disk.
 * IsExistingRegularFile is tried on a real temporary folder, and caption composition is tried with
 * the one-time build date.
 */
#include "mainwin/StartRequest.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "core/TextCodec.h"
#include "mainwin/Caption.h"
#include "support/TestSupport.h"

using namespace core;
using namespace mainwin;

namespace {

using mainwin::PendingStart;
using mainwin::StartPosition;

// Paths ending in ".flac" are files; everything else is a folder or missing.
bool FakeIsFile(const std::wstring& path) {
  // The size check makes a bare ".flac" not count. So "/m/a.flac" is a file, while "/m/folder" and
  // "/m/gone.mp3" are not.
  return path.size() > 5 && path.compare(path.size() - 5, 5, L".flac") == 0;
}

TEST(StartRequest, CommandLineTable) {
  struct Case {
    std::wstring line;
    std::optional<bool> exitFlag;
    std::wstring path;
    std::optional<StartPosition> start;
  };
  // An empty line yields no exit flag at all. Options without a file leave no start position.
  // Option names match case-sensitively, so capitalised ones are ignored. NaN and infinities fall
  // back to 0. The fraction is clamped to [0, 1] and the ramp to [0, 60000] ms, and a fractional
  // ramp is truncated: 1500.9 gives 1500.
  const Case cases[] = {
      {L"", std::nullopt, L"", std::nullopt},
      {L"/usr/bin/quorvel", false, L"", std::nullopt},
      {L"q --start-fract=0.5 --start-ramp=3000", false, L"", std::nullopt},
      {L"q /m/a.flac --start-fract=0.5 --start-ramp=3000", false, L"/m/a.flac",
       StartPosition{0.5, 3000}},
      {L"q \"/m/with blank.flac\"", false, L"/m/with blank.flac", StartPosition{0.0, 0}},
      {L"q /m/a.flac --exit-after-peak-scan", true, L"/m/a.flac", StartPosition{0.0, 0}},
      {L"q --exit-after-peak-scan", true, L"", std::nullopt},
      {L"q /m/a.flac --Exit-After-Peak-Scan --Start-Fract=0.5", false, L"/m/a.flac",
       StartPosition{0.0, 0}},
      // A folder or a missing file is opened but leaves no start position.
      {L"q /m/folder --start-fract=0.5", false, L"/m/folder", std::nullopt},
      // Values that would reach an undefined float-to-int conversion.
      {L"q /m/a.flac --start-fract=nan --start-ramp=nan", false, L"/m/a.flac",
       StartPosition{0.0, 0}},
      {L"q /m/a.flac --start-fract=1e999 --start-ramp=1e999", false, L"/m/a.flac",
       StartPosition{0.0, 0}},
      {L"q /m/a.flac --start-fract=-inf --start-ramp=-inf", false, L"/m/a.flac",
       StartPosition{0.0, 0}},
      {L"q /m/a.flac --start-fract=7 --start-ramp=9e9", false, L"/m/a.flac",
       StartPosition{1.0, 60000}},
      {L"q /m/a.flac --start-fract=-0.5 --start-ramp=-10", false, L"/m/a.flac",
       StartPosition{0.0, 0}},
      {L"q /m/a.flac --start-ramp=1500.9", false, L"/m/a.flac", StartPosition{0.0, 1500}},
  };
  for (const Case& c : cases) {
    // The wide line is converted to UTF-8 so that a failure names its row.
    SCOPED_TRACE(text::WideToUtf8(c.line));
    const auto got = mainwin::DecideCommandLine(c.line, FakeIsFile);
    EXPECT_EQ(got.exitAfterPeakScan, c.exitFlag);
    EXPECT_EQ(got.path, c.path);
    EXPECT_EQ(got.startPosition, c.start);
  }
}

TEST(StartRequest, ResumeTable) {
  struct Case {
    std::string what;
    mainwin::ResumeInput in;
    std::wstring path;
    bool selectFile;
    std::optional<PendingStart> pending;
  };
  // As the labels show, each input holds the resume switch, the path, the stored fraction, the
  // play state and whether Ctrl is held. A pending start repeats the fraction and state and adds a
  // 2000 ms fade-in. With Ctrl held, the path is still opened but not selected. A missing file is
  // still selected but gets no pending start.
  const Case cases[] = {
      {"resume off", {false, L"/m/a.flac", 0.3, 1, false}, L"", false, std::nullopt},
      {"nothing was playing", {true, L"", 0.0, 0, false}, L"", false, std::nullopt},
      {"played file: position, state, 2 s fade-in", {true, L"/m/a.flac", 0.3, 1, false},
       L"/m/a.flac", true, PendingStart{0.3, 1, 2000}},
      {"paused file resumes paused", {true, L"/m/a.flac", 0.3, mainwin::kStartPaused, false},
       L"/m/a.flac", true, PendingStart{0.3, mainwin::kStartPaused, 2000}},
      {"Ctrl held: the folder only", {true, L"/m/a.flac", 0.3, 1, true}, L"/m/a.flac", false,
       std::nullopt},
      {"file gone: no pending start", {true, L"/m/gone.mp3", 0.3, 1, false}, L"/m/gone.mp3",
       true, std::nullopt},
      {"stored fraction not finite",
       {true, L"/m/a.flac", std::numeric_limits<double>::quiet_NaN(), 1, false}, L"/m/a.flac",
       true, PendingStart{0.0, 1, 2000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = mainwin::DecideResume(c.in, FakeIsFile);
    EXPECT_EQ(got.path, c.path);
    // selectFile is only compared when a path is expected.
    if (!c.path.empty()) {
      EXPECT_EQ(got.selectFile, c.selectFile);
    }
    EXPECT_EQ(got.pendingStart, c.pending);
  }
}

// Only a file written to disk counts; the folder itself, a name never written and the empty string
// do not.
TEST(StartRequest, OnlyAnExistingRegularFileCounts) {
  testsupport::TempDir dir;
  const std::string file = dir.Write("a.flac", "x");
  EXPECT_TRUE(mainwin::IsExistingRegularFile(text::FileNameToWide(file)));
  EXPECT_FALSE(mainwin::IsExistingRegularFile(text::FileNameToWide(dir.path())));
  EXPECT_FALSE(mainwin::IsExistingRegularFile(text::FileNameToWide(dir.File("gone.flac"))));
  EXPECT_FALSE(mainwin::IsExistingRegularFile(L""));
}

TEST(Caption, BuildDateOnFirstCaptionOnlyAndTrayHint) {
  using mainwin::TrayIcon;
  using mainwin::WithBuildDate;
  // The reset makes TakeBuildDateOnce hand out the date again, whatever earlier tests took.
  mainwin::ResetBuildDateForTesting();
  const std::wstring version = L"Quorvel - Ridiv 999";
  EXPECT_EQ(mainwin::VersionCaption(), version);

  // The first caption, with no file, appends the date after a comma. The second call gets no date,
  // so the caption puts the file name first.
  const auto first = mainwin::ComposeCaption(L"", mainwin::TakeBuildDateOnce(), TrayIcon::Visible);
  EXPECT_EQ(first.caption, version + L", " + mainwin::BuildDateText());
  EXPECT_EQ(first.trayHint, L"Quorvel");
  EXPECT_EQ(mainwin::BuildDateText().size(), 11u);  // "Dec 13 2026"

  const auto second =
      mainwin::ComposeCaption(L"a.flac", mainwin::TakeBuildDateOnce(), TrayIcon::Hidden);
  EXPECT_EQ(second.caption, L"a.flac - " + version);
  EXPECT_EQ(second.trayHint, L"Quorvel");
  // The tray hint names the file only with a visible tray icon and a file. Hidden, or with no
  // file, it is the bare program name.
  EXPECT_EQ(mainwin::ComposeCaption(L"a.flac", WithBuildDate::No, TrayIcon::Visible).trayHint,
            L"Quorvel - a.flac");
}

}  // namespace
