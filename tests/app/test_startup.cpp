/*
 * Checks that the startup object runs its injected boot steps in a fixed order, stops at the first
 * failing step with at most one error box and a status code, and runs the shut-down steps on every
 * path when it is destroyed. FakeBoot hands the startup a table of lambdas that append labels to
 * one shared call list and fail where a case sets a flag. Each case arranges one fault, then
 * compares the call list inside the startup's scope with the boot steps, and after it with the
 * boot steps plus kShutDown.
 */
#include "app/Startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/forms/DialogRecorder.h"
#include "platform/forms/Controls.h"

using namespace forms;

namespace {

using Steps = std::vector<std::string>;

// Boot steps that record their calls and fail where a case says.
struct FakeBoot {
  // The defaults make a boot in which every step succeeds and no other instance answers the check.
  bool language = true, config = true, otherInstance = false, qvlib = true, storages = true;
  // The settings file is held by another connection for this many opens.
  int configBusyOpens = 0;
  // Written by each open and returned by storageBusy, so the startup can tell a held settings file
  // from one that failed to open.
  bool lastOpenBusy = false;
  int qvlibVersion = 1;
  // Packed versions handed back by the version steps; the cases show audio 0x02030000 and mixer
  // 0x02031000 refused while these pass.
  uint32_t audio = 0x02040100, mixer = 0x02040000;
  bool storedAllowMultiple = false, storedShowSplash = true;
  Steps calls;

  // Each lambda captures this, so the FakeBoot must outlive the startup built from the table.
  app::BootSteps Make() {
    app::BootSteps s;
    s.setScreenCursor = [this](int c) { calls.push_back(c == crDefault ? "cursor default" : "cursor busy"); };
    s.resetQuitEvent = [this] { calls.push_back("reset quit"); };
    s.initDataFolder = [this] { calls.push_back("data folder"); };
    s.initLocalization = [this] { calls.push_back("language"); return language; };
    s.openConfigStorage = [this] {
      calls.push_back("open config");
      lastOpenBusy = configBusyOpens > 0;
      // A held open uses up one count and fails; once the count is zero the open returns config.
      // With configBusyOpens 2 the first two opens fail as busy and the third succeeds, matching
      // the two pauses in that case.
      if (lastOpenBusy) return --configBusyOpens, false;
      return config;
    };
    // Reports only the latest open, not any earlier one.
    s.storageBusy = [this] { return lastOpenBusy; };
    s.pause = [this](int) { calls.push_back("pause"); };
    // Only the two boot keys return stored values; any other key gets its default. The label
    // narrows the key character by character.
    s.readBool = [this](const wchar_t* key, bool def) {
      const std::wstring k = key;
      calls.push_back("read " + std::string(k.begin(), k.end()));
      if (k == L"boot.allow_multiple_instances") return storedAllowMultiple;
      if (k == L"boot.show_splash") return storedShowSplash;
      return def;
    };
    s.checkSingleInstance = [this] { calls.push_back("instance"); return otherInstance; };
    s.supportLibraryInit = [this](int* v) {
      calls.push_back("qvlib");
      *v = qvlibVersion;
      return qvlib;
    };
    s.audioVersion = [this] { calls.push_back("audio version"); return audio; };
    s.mixerVersion = [this] { calls.push_back("mixer version"); return mixer; };
    s.openStorages = [this] { calls.push_back("open storages"); return storages; };
    // Returns section/key instead of a translation, so an expected box can be written as its key.
    s.localized = [](const wchar_t* section, const wchar_t* key) {
      return std::wstring(section) + L"/" + key;
    };
    s.closeConfigStorage = [this] { calls.push_back("close config"); };
    s.closeStorages = [this] { calls.push_back("close storages"); };
    s.supportLibraryExit = [this] { calls.push_back("qvlib exit"); };
    return s;
  }
};

// Expected after the boot steps on every path, in this order, once the startup is destroyed.
const Steps kShutDown = {"cursor default", "close config", "close storages", "qvlib exit"};

Steps Then(Steps a, const Steps& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Startup, BootFailuresStopAtOnceWithTheirBox) {
  // head is what runs before the settings file opens; toInstance is the good path up to and
  // including the instance check.
  const Steps head = {"cursor busy", "reset quit", "data folder", "language"};
  const Steps toInstance = Then(head, {"open config", "read boot.show_splash",
                                       "read boot.allow_multiple_instances", "instance"});
  struct Case {
    std::string what;
    void (*arrange)(FakeBoot&);
    std::wstring box;  // empty: none
    int status;
    Steps boot;
  };
  const Case cases[] = {
      {"language", [](FakeBoot& f) { f.language = false; }, app::kLanguageLoadFailed, 1, head},
      // A settings file that does not open is taken up after the instance
      // check: a start that hands over never shows a box about it.
      {"config database", [](FakeBoot& f) { f.config = false; }, L"Startup/DatabaseOpenFailed", 1,
       Then(head, {"open config", "instance"})},
      {"config database, another instance took over",
       [](FakeBoot& f) {
         f.config = false;
         f.otherInstance = true;
       },
       L"", 3, Then(head, {"open config", "instance"})},
      {"config held by a starting instance: handed over",
       [](FakeBoot& f) {
         // More held opens than the startup ever retries, so only the handover to the other
         // instance ends this start.
         f.configBusyOpens = 100;
         f.otherInstance = true;
       },
       L"", 3, Then(head, {"open config", "instance"})},
      {"config held for a while: opened again after the instance check",
       [](FakeBoot& f) { f.configBusyOpens = 2; }, L"", 0,
       Then(head, {"open config", "instance", "pause", "open config", "pause", "open config",
                   "reset quit", "read boot.show_splash", "read boot.allow_multiple_instances",
                   "qvlib", "audio version", "mixer version", "open storages"})},
      {"config held past every wait", [](FakeBoot& f) { f.configBusyOpens = 100; },
       L"Startup/DatabaseOpenFailed", 1,
       Then(head, {"open config", "instance", "pause", "open config", "pause", "open config",
                   "pause", "open config"})},
      {"another instance took over", [](FakeBoot& f) { f.otherInstance = true; }, L"", 3,
       toInstance},
      {"support library missing", [](FakeBoot& f) { f.qvlib = false; }, app::kSupportLibraryFaulty,
       1, Then(toInstance, {"qvlib"})},
      {"support library version 2", [](FakeBoot& f) { f.qvlibVersion = 2; },
       app::kSupportLibraryVersion, 1, Then(toInstance, {"qvlib"})},
      {"audio 2.3: the mixer is not asked", [](FakeBoot& f) { f.audio = 0x02030000; },
       app::kRequiredFilesFaulty, 1, Then(toInstance, {"qvlib", "audio version"})},
      {"mixer 2.3", [](FakeBoot& f) { f.mixer = 0x02031000; }, app::kRequiredFilesFaulty, 1,
       Then(toInstance, {"qvlib", "audio version", "mixer version"})},
      {"another database", [](FakeBoot& f) { f.storages = false; }, L"Startup/DatabaseOpenFailed",
       1, Then(toInstance, {"qvlib", "audio version", "mixer version", "open storages"})},
      {"all good", [](FakeBoot&) {}, L"", 0,
       Then(toInstance, {"qvlib", "audio version", "mixer version", "open storages"})},
      {"several instances allowed: no instance check",
       [](FakeBoot& f) {
         // With several instances allowed the instance check is skipped, so otherInstance has no
         // effect and the boot ends with status 0.
         f.storedAllowMultiple = true;
         f.otherInstance = true;
       },
       L"", 0,
       Then(head, {"open config", "read boot.show_splash", "read boot.allow_multiple_instances",
                   "qvlib", "audio version", "mixer version", "open storages"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The flags are global and written by each start, so without this one case would leak into the
    // next.
    app::GetBootFlags() = {};
    FakeBoot fake;
    c.arrange(fake);
    formstest::DialogRecorder boxes;
    int status = -1;
    {
      // Calls are compared inside this scope, before the destructor runs the shut-down steps
      // checked after it.
      app::QuorvelStartup startup(fake.Make());
      status = startup.GetStatus();
      EXPECT_EQ(fake.calls, c.boot);
    }
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(fake.calls, Then(c.boot, kShutDown)) << "the shut-down runs on every path";
    if (c.box.empty()) {
      EXPECT_TRUE(boxes.Boxes().empty());
    } else {
      ASSERT_EQ(boxes.Boxes().size(), 1u);
      // The box text is built from the localized text of the key, which the fake gives as
      // section/key.
      EXPECT_EQ(boxes.Boxes()[0].text, app::StartupErrorText(true, c.box));
      EXPECT_EQ(boxes.Boxes()[0].caption, L"Quorvel Startup Error");
      EXPECT_EQ(boxes.Boxes()[0].Icon(), MB_ICONERROR);
    }
  }
}

TEST(Startup, ErrorBoxTextAndBootFlags) {
  EXPECT_EQ(app::StartupErrorText(true, app::kLanguageLoadFailed),
            L"Quorvel could not start.\n\n"
            L"Quorvel could not load its language localization.\nSomething's fishy here...\n\n"
            L"If in doubt please re-download the application from https://www.zolvat.net/quorvel/\n"
            L"or from any other trusted source.");
  // With false only the header and the given text remain.
  EXPECT_EQ(app::StartupErrorText(false, L"x"), L"Quorvel could not start.\n\nx");

  app::GetBootFlags() = {};
  FakeBoot fake;
  fake.storedShowSplash = false;
  // Only the stored splash setting differs from the defaults; the flags read back show both stored
  // values reach the global flags.
  app::QuorvelStartup startup(fake.Make());
  EXPECT_FALSE(app::GetBootFlags().showSplash);
  EXPECT_FALSE(app::GetBootFlags().allowMultipleInstances);
}

}  // namespace
