/*
 * Tests how start-up picks its data folder and keeps its boot state. The first tests cover the
 * pure rules: method words, candidate folders and the boot ini. BootFixture gives ChooseDataFolder
 * and PrepareTempFallback a made-up environment with its own folders and variables. BootProcess
 * also drives the process-wide boot state and the global storages, and resets both after each test
 * so the next one starts from nothing.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "app/Boot.h"
#include "commands/Actions.h"
#include "core/Paths.h"
#include "core/SharedObjects.h"
#include "core/TextCodec.h"
#include "storage/Storages.h"
#include "support/TestSupport.h"

using namespace core;
using namespace storage;
using namespace commands;
using namespace app;

namespace {

namespace fs = std::filesystem;

// The boot functions take wide paths; this turns the temporary folder's narrow names into them.
std::wstring W(const std::string& s) { return text::FileNameToWide(s); }

// Each case gives method word, path, expected folder and relative flag. "computer" and "machine"
// append the host, as "/srv/store" becomes "/srv/store/pc1/", while "user" and "userlocal" append
// user@host under profiles. Paths with ".." and the unknown word "users" end in the profiles
// folder. A backslash path is kept as a name under profiles.
TEST(BootChoice, RulesAndSuffixes) {
  const std::wstring E = L"/opt/q/";
  const std::wstring profiles = E + L"profiles/";
  const std::wstring standard = L"/home/ann/.local/share/Zolvat/Quorvel Ridiv/";
  struct Case {
    const wchar_t* method;
    const wchar_t* path;
    std::wstring folder;
    bool relative;
  } const cases[] = {
      {L"", L"", standard, false},
      {L"user", L"", standard, false},  // no suffix for the standard folder
      {L"", L"/", standard, false},
      {L"user", L"./", E + L"profiles/ann@pc1/", true},
      {L"userlocal", L".", E + L"profiles/ann@pc1/", true},
      {L"single", L"data", E + L"profiles/data/", true},
      {L"computer", L"/srv/store", L"/srv/store/pc1/", true},
      {L"machine", L"/srv//store/", L"/srv/store/pc1/", true},
      {L"", L"/srv/store", L"/srv/store/", true},
      {L"", L"../data", profiles, true},
      {L"", L"/srv/../etc", profiles, true},
      {L"USER", L"./", E + L"profiles/ann@pc1/", true},
      {L"users", L"./", profiles, true},
      {L"", L"\\\\server\\share", E + L"profiles/\\\\server\\share/", true},
  };
  // Method and path are printed on failure so the failing row can be found.
  for (const Case& c : cases) {
    const DataFolderChoice choice =
        ChooseCandidate(ParseStorageMethod(c.method), c.path, profiles, standard, L"ann", L"pc1");
    EXPECT_EQ(choice.folder, c.folder) << c.method << " | " << c.path;
    EXPECT_EQ(choice.relative, c.relative) << c.method << " | " << c.path;
  }
}

// Words match regardless of case and "simple" counts as "single", but a leading space is not
// trimmed, so " user" is unknown and gives 0.
TEST(BootChoice, StorageMethodWords) {
  const std::map<std::wstring, int> words = {
      {L"simple", 1},  {L"Single", 1},   {L"user", 2},  {L"USER", 2}, {L"userlocal", 3},
      {L"machine", 4}, {L"computer", 4}, {L"users", 0}, {L"", 0},     {L" user", 0}};
  for (const auto& [word, method] : words) EXPECT_EQ(ParseStorageMethod(word), method) << word;
}

// A missing file gives the defaults. Section and key names match regardless of case and spaces
// around '=', the language is lowered ("German" to "german"), and the path keeps its inner space.
TEST(BootIni, ValuesAndDefaults) {
  testsupport::TempDir dir;
  const BootSettings none = ReadBootIni(W(dir.File("missing.ini")));
  EXPECT_EQ(none.language, L"english");
  EXPECT_EQ(none.method, 0);
  EXPECT_EQ(none.storagePath, L"");
  dir.Write("quorvelboot.ini",
            "[boot]\ndefaultlanguage = German\nStorageMethod=UserLocal\nStoragePath = My Data\n");
  const BootSettings s = ReadBootIni(W(dir.File("quorvelboot.ini")));
  EXPECT_EQ(s.language, L"german");
  EXPECT_EQ(s.method, 3);
  EXPECT_EQ(s.storagePath, L"My Data");
}

// A process environment of our own: executable folder, home, temp.
class BootFixture : public ::testing::Test {
 protected:
  // getenv reads vars_, so a test changes the environment by editing the map without touching the
  // process; the write test is the real file-creation check.
  void SetUp() override {
    env_.exeFolder = W(dir_.path()) + L"/exe/";
    fs::create_directories(dir_.File("exe"));
    fs::create_directories(dir_.File("home"));
    fs::create_directories(dir_.File("tmp"));
    vars_["HOME"] = W(dir_.File("home"));
    vars_["TMPDIR"] = W(dir_.File("tmp"));
    env_.getenv = [this](const char* name) {
      const auto it = vars_.find(name);
      return it == vars_.end() ? std::wstring() : it->second;
    };
    env_.uid = static_cast<unsigned>(::geteuid());
    env_.user = L"ann";
    env_.host = L"pc1";
    env_.writeTest = [](const std::wstring& file) { return TestCreateFile(file); };
  }
  std::wstring Standard() const {
    return W(dir_.File("home")) + L"/.local/share/Zolvat/Quorvel Ridiv/";
  }
  // The uid is part of the name, so each user gets a folder of their own.
  std::wstring Temp() const {
    return W(dir_.File("tmp")) + L"/QuorvelRidivTemp-" + std::to_wstring(env_.uid) + L"/";
  }

  testsupport::TempDir dir_;
  std::map<std::string, std::wstring> vars_;
  BootEnvironment env_;
};

// ChooseDataFolder creates the standard folder itself; an absolute XDG_DATA_HOME replaces the
// home-based one.
TEST_F(BootFixture, StandardFolderIsCreatedUnderTheDataHome) {
  EXPECT_EQ(ChooseDataFolder(BootSettings{}, env_), Standard());
  EXPECT_TRUE(fs::is_directory(text::FileNameFromWide(Standard())));
  vars_["XDG_DATA_HOME"] = W(dir_.File("xdg"));
  EXPECT_EQ(ChooseDataFolder(BootSettings{}, env_),
            W(dir_.File("xdg")) + L"/Zolvat/Quorvel Ridiv/");
  vars_["XDG_DATA_HOME"] = L"relative/xdg";  // not absolute: ignored
  EXPECT_EQ(ChooseDataFolder(BootSettings{}, env_), Standard());
}

// With every write test failing and no standard folder yet, the choice is the temp folder, made
// with mode 0700 only. Once the standard folder exists it is taken even though the write test
// still fails.
TEST_F(BootFixture, FailingWriteTestFallsBackToStandardThenTemp) {
  BootSettings settings;
  settings.storagePath = W(dir_.File("data"));
  env_.writeTest = [](const std::wstring&) { return false; };
  // The standard folder does not exist yet and is not made here.
  const std::wstring first = ChooseDataFolder(settings, env_);
  EXPECT_EQ(first, Temp());
  struct stat st;
  ASSERT_EQ(::lstat(text::FileNameFromWide(first).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_FALSE(fs::exists(text::FileNameFromWide(Standard())));

  fs::create_directories(text::FileNameFromWide(Standard()));
  EXPECT_EQ(ChooseDataFolder(settings, env_), Standard());
}

// The effective uid decides it, since root passes every permission check.
TEST_F(BootFixture, ReadOnlyDataFolderTakesTheNextFallback) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes to read-only folders (injected case above)";
  fs::create_directories(dir_.File("ro"));
  ::chmod(dir_.File("ro").c_str(), 0555);
  BootSettings settings;
  settings.storagePath = W(dir_.File("ro"));
  EXPECT_EQ(ChooseDataFolder(settings, env_), Temp());
}

// A file in the path keeps the folder from being made, and the profiles folder beside the
// executable is chosen rather than the temp folder.
TEST_F(BootFixture, UnusableFolderFallsBackToProfiles) {
  dir_.Write("blocker", "a file where a folder should be");
  BootSettings settings;
  settings.storagePath = W(dir_.File("blocker/sub"));
  EXPECT_EQ(ChooseDataFolder(settings, env_), env_.exeFolder + L"profiles/");
  // No home at all: no standard folder either, so the profiles folder.
  vars_.erase("HOME");
  EXPECT_EQ(ChooseDataFolder(BootSettings{}, env_), env_.exeFolder + L"profiles/");
}

// A symlink under the temp folder's name is refused with an empty result; once it is gone the real
// folder is made and returned.
TEST_F(BootFixture, TempFallbackRefusesWhatSomebodyElsePlanted) {
  const std::string name = text::FileNameFromWide(Temp());
  const std::string plain = name.substr(0, name.size() - 1);
  // A planted link to a folder the attacker controls.
  fs::create_directories(dir_.File("elsewhere"));
  fs::create_directory_symlink(dir_.File("elsewhere"), plain);
  EXPECT_EQ(PrepareTempFallback(env_), L"");
  fs::remove(plain);
  EXPECT_EQ(PrepareTempFallback(env_), Temp());

  // A folder of that name owned by another user (here: we claim another uid).
  BootEnvironment other = env_;
  // The folder is made by this process, so its owner differs from the claimed uid, and that
  // mismatch is what is refused.
  other.uid = env_.uid + 4242;
  // The part before the last '-' is the name without the uid; the claimed uid is appended instead.
  fs::create_directories(plain.substr(0, plain.rfind('-')) + "-" + std::to_string(other.uid));
  EXPECT_EQ(PrepareTempFallback(other), L"");
}

// Process-wide boot state and the global storages, as start-up uses them.
class BootProcess : public BootFixture {
 protected:
  // Boot state is once-only per process, so it is reset for the next test to choose again.
  void SetUp() override {
    BootFixture::SetUp();
    ResetBootStateForTesting();
  }
  // A failed open in a test sets the quit event; it is reset so later tests do not start as if
  // quitting.
  void TearDown() override {
    CloseConfigStorage();
    CloseStorages();
    ResetBootStateForTesting();
    GetGlobalEvent(kEventQuit).Reset();
  }
};

// Only the first InitDataFolder counts: changing HOME and the ini afterwards, and the call without
// arguments, leave folder and language as they were.
TEST_F(BootProcess, SecondInitChangesNothing) {
  dir_.Write("exe/quorvelboot.ini", "[Boot]\nDefaultLanguage=German\n");
  InitDataFolder(env_);
  const std::wstring folder = GetDataFolder();
  EXPECT_EQ(folder, Standard());
  EXPECT_EQ(GetBootLanguageName(), L"german");
  vars_["HOME"] = W(dir_.File("tmp"));
  dir_.Write("exe/quorvelboot.ini", "[Boot]\nDefaultLanguage=French\n");
  InitDataFolder(env_);
  InitDataFolder();
  EXPECT_EQ(GetDataFolder(), folder);
  EXPECT_EQ(GetBootLanguageName(), L"german");
}

// Uses the real process environment, so HOME and XDG_DATA_HOME are saved and restored by hand; the
// first run stores a value and the second must read it back.
TEST_F(BootProcess, FirstRunAndSecondRunOfANewUser) {
  // As a new user would: an empty home, no XDG variables, the real process
  // environment and write test.
  const char* savedHome = std::getenv("HOME");
  const std::string home = savedHome ? savedHome : "";
  const char* savedXdg = std::getenv("XDG_DATA_HOME");
  const std::string xdg = savedXdg ? savedXdg : "";
  ::setenv("HOME", dir_.File("home").c_str(), 1);
  ::unsetenv("XDG_DATA_HOME");
  SetExecutablePathOverride(env_.exeFolder + L"quorvel");

  for (int run = 0; run < 2; ++run) {
    // Without the reset the second run would keep the first run's state rather than choosing the
    // folder again.
    ResetBootStateForTesting();
    ASSERT_TRUE(OpenConfigStorage()) << GetStorageOpenError();
    ASSERT_TRUE(OpenStorages()) << GetStorageOpenError();
    EXPECT_EQ(GetDataFolder(), Standard());
    if (run == 0) {
      EXPECT_EQ(Database::Config().GetInt(L"first.run", 0), 0);
      ASSERT_TRUE(Database::Config().SetInt(L"first.run", 1));
    } else {
      EXPECT_EQ(Database::Config().GetInt(L"first.run", 0), 1);
    }
    CloseConfigStorage();
    CloseStorages();
  }
  int databases = 0, journals = 0;
  for (const auto& entry : fs::directory_iterator(text::FileNameFromWide(Standard()))) {
    const std::string name = entry.path().filename().string();
    databases += entry.path().extension() == ".db";
    journals += name.find("-journal") != std::string::npos;
  }
  // Five storages give five files; no journal remains, since each close returns the journal to
  // DELETE mode.
  EXPECT_EQ(databases, 5);
  EXPECT_EQ(journals, 0);

  SetExecutablePathOverride(L"");
  if (savedHome) ::setenv("HOME", home.c_str(), 1);
  if (savedXdg) ::setenv("XDG_DATA_HOME", xdg.c_str(), 1);
}

TEST_F(BootProcess, AFailedOpenSetsQuitAndKeepsSqlitesText) {
  dir_.Write("exe/quorvelboot.ini", "[Boot]\nStoragePath=" + dir_.File("data") + "\n");
  // A folder with the database's name cannot be opened. Storages before it in the order stay open,
  // later ones are never opened, and the quit event is set.
  fs::create_directories(dir_.File("data/wave-1.db"));
  InitDataFolder(env_);
  ASSERT_TRUE(OpenConfigStorage());
  EXPECT_FALSE(OpenStorages());
  EXPECT_TRUE(GetGlobalEvent(kEventQuit).IsSet());
  EXPECT_TRUE(Database::Library().IsOpen());
  EXPECT_FALSE(Database::History().IsOpen());
  EXPECT_NE(GetStorageOpenError().find(L"wave-1.db: "), std::wstring::npos)
      << GetStorageOpenError();
}

TEST_F(BootProcess, AFailedSettingsOpenSetsQuitAfterRegisteringTheActions) {
  dir_.Write("exe/quorvelboot.ini", "[Boot]\nStoragePath=" + dir_.File("data") + "\n");
  // Even with the settings file unusable, the actions must already be registered, as the check on
  // the registry shows.
  fs::create_directories(dir_.File("data/config-2.db"));  // cannot be opened
  InitDataFolder(env_);
  EXPECT_FALSE(OpenConfigStorage());
  EXPECT_FALSE(Database::Config().IsOpen());
  EXPECT_TRUE(GetGlobalEvent(kEventQuit).IsSet());
  EXPECT_NE(GetStorageOpenError().find(L"config-2.db: "), std::wstring::npos)
      << GetStorageOpenError();
  SharedObjectLock<ActionRegistryMap> lock(GetActionRegistry());
  EXPECT_EQ(GetActionRegistry().Get().count(L"transport.play"), 1u);
}

}  // namespace
