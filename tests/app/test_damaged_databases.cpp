// A damaged database at start: the box names the file and what is wrong
// with it; the peak cache and the history are set aside and made again by
// themselves; settings, library and user content are never touched unless
// the user says Yes. Nothing is ever deleted: every file is compared byte
// for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/Boot.h"
#include "app/Startup.h"
#include "config/FileListData.h"
#include "core/Paths.h"
#include "core/SharedObjects.h"
#include "core/TextCodec.h"
#include "platform/forms/DialogRecorder.h"
#include "storage/StorageTestUtil.h"
#include "storage/Storages.h"
#include "support/TestSupport.h"

using namespace core;
using namespace forms;
using namespace storage;
using namespace app;

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

using Snapshot = std::map<std::string, std::string>;  // file name -> bytes
Snapshot Snap(const fs::path& folder) {
  Snapshot files;
  for (const auto& entry : fs::directory_iterator(folder))
    files[entry.path().filename().string()] = ReadAll(entry.path());
  return files;
}

struct Damage {
  const char* name;
  std::function<void(std::string&)> apply;  // unset: a table's page overwritten
  const wchar_t* what;
};

std::string RandomBytes(size_t n) {
  std::mt19937 random(1234);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

const Damage kDamages[] = {
    {"truncated", [](std::string& b) { b.resize(b.size() / 2); }, L"truncated"},
    {"random", [](std::string& b) { b = RandomBytes(b.size()); }, L"not a database"},
    {"header overwritten", [](std::string& b) { b.replace(0, 16, RandomBytes(16)); },
     L"not a database"},
    // Header and schema sound: only the files checked whole at open find it
    // at the start (the others below, while the program runs).
    {"table page overwritten", nullptr, L"damaged"},
};

struct Database5 {
  const char* name;
  bool cache;
  const char* table;
  bool checkedWhole;  // every page is read at open
};
const Database5 kDatabases[] = {
    {"wave-1", true, "qvpk", false},         {"history-1", true, "filehist", true},
    {"config-2", false, "config", true},     {"library-1", false, "files", false},
    {"usercontent-1", false, "items", true},
};

class DamagedDatabases : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.exeFolder = text::FileNameToWide(dir_.path()) + L"/exe/";
    fs::create_directories(dir_.File("exe"));
    env_.getenv = [](const char*) { return std::wstring(); };
    env_.uid = static_cast<unsigned>(::geteuid());
    env_.user = L"ann";
    env_.host = L"pc1";
    env_.writeTest = [](const std::wstring& file) { return TestCreateFile(file); };
  }
  void TearDown() override {
    CloseConfigStorage();
    CloseStorages();
    ResetBootStateForTesting();
    GetGlobalEvent(kEventQuit).Reset();
  }

  // A data folder of its own with the five databases made and closed.
  fs::path FreshDataFolder(const std::string& name) {
    const std::string data = dir_.File(name);
    dir_.Write("exe/quorvelboot.ini", "[Boot]\nStoragePath=" + data + "\n");
    ResetBootStateForTesting();
    InitDataFolder(env_);
    EXPECT_TRUE(OpenConfigStorage()) << text::WideToUtf8(GetStorageOpenError());
    EXPECT_TRUE(OpenStorages()) << text::WideToUtf8(GetStorageOpenError());
    CloseConfigStorage();
    CloseStorages();
    ResetBootStateForTesting();
    return fs::path(data);
  }

  // The boot with the real storage steps and everything else in order.
  int Boot() {
    app::BootSteps s = app::BootSteps::Real(L"quorvel");
    s.setScreenCursor = [](int) {};
    s.initDataFolder = [this] { InitDataFolder(env_); };
    s.initLocalization = [] { return true; };
    s.checkSingleInstance = [] { return false; };
    s.supportLibraryInit = [](int* version) { return *version = 1, true; };
    s.audioVersion = [] { return 0x02040000u; };
    s.mixerVersion = [] { return 0x02040000u; };
    s.localized = [](const wchar_t*, const wchar_t*) { return std::wstring(kOpenFailed); };
    s.supportLibraryExit = [] {};
    app::QuorvelStartup startup(std::move(s));
    return startup.GetStatus();
  }

  // The file set aside next to `name`.db, by its date-stamped name.
  static std::optional<fs::path> SetAside(const fs::path& folder, const std::string& name) {
    const std::string prefix = name + ".db.damaged-";
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string file = entry.path().filename().string();
      if (file.rfind(prefix, 0) != 0) continue;
      const std::string date = file.substr(prefix.size());  // YYYY-MM-DD
      const bool isDate = date.size() == 10 && date[4] == '-' && date[7] == '-' &&
                          std::all_of(date.begin(), date.end(),
                                      [](char c) { return c == '-' || (c >= '0' && c <= '9'); });
      if (isDate) return entry.path();
    }
    return std::nullopt;
  }

  static constexpr wchar_t kOpenFailed[] = L"One or more databases could not be opened.";
  testsupport::TempDir dir_;
  BootEnvironment env_;
};

TEST_F(DamagedDatabases, EachOfTheFiveByEachDamage) {
  int n = 0;
  for (const Database5& db : kDatabases) {
    for (const Damage& damage : kDamages) {
      if (!damage.apply && !db.checkedWhole) continue;
      SCOPED_TRACE(std::string(db.name) + ", " + damage.name);
      const fs::path folder = FreshDataFolder("data" + std::to_string(n++));
      const fs::path file = folder / (std::string(db.name) + ".db");
      std::string bytes = ReadAll(file);
      ASSERT_GT(bytes.size(), 200u);
      if (damage.apply) {
        damage.apply(bytes);
        WriteAll(file, bytes);
      } else {
        ASSERT_TRUE(storagetest::DamageTablePage(file.string(), db.table));
        bytes = ReadAll(file);
      }
      const Snapshot before = Snap(folder);
      // Every other file is still there as it was.
      auto OthersUnchanged = [&] {
        const Snapshot after = Snap(folder);
        for (const auto& [name, content] : before) {
          if (name == file.filename().string()) continue;
          ASSERT_TRUE(after.count(name)) << name;
          EXPECT_EQ(after.at(name), content) << name;
        }
      };
      const std::wstring named =
          text::FileNameToWide(file.string()) + L": file is " + damage.what;

      if (db.cache) {
        // Set aside and made again without a question; said in the footer.
        formstest::DialogRecorder boxes;
        EXPECT_EQ(Boot(), app::kExitOk);
        EXPECT_TRUE(boxes.Boxes().empty());
        const auto aside = SetAside(folder, db.name);
        ASSERT_TRUE(aside);
        EXPECT_EQ(ReadAll(*aside), bytes) << "kept byte for byte";
        EXPECT_EQ(Database::DiagnoseDatabaseFile(text::FileNameToWide(file.string())),
                  Database::FileDamage::None);
        const std::vector<std::wstring> notices = TakeStorageNotices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_NE(notices[0].find(std::wstring(L".db was ") + damage.what), std::wstring::npos)
            << text::WideToUtf8(notices[0]);
        EXPECT_NE(notices[0].find(aside->filename().wstring()), std::wstring::npos);
        CloseConfigStorage();
        CloseStorages();
        OthersUnchanged();
        continue;
      }

      // No: the start ends and the file stays as it was, under its name.
      {
        formstest::DialogRecorder boxes;
        boxes.Answer(IDNO);
        EXPECT_EQ(Boot(), app::kExitStartupFailed);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        const formstest::RecordedBox& box = boxes.Boxes()[0];
        EXPECT_EQ(box.caption, app::kStartupErrorCaption);
        EXPECT_EQ(box.Buttons(), unsigned(MB_YESNO));
        EXPECT_NE(box.text.find(kOpenFailed), std::wstring::npos);
        EXPECT_NE(box.text.find(named), std::wstring::npos) << text::WideToUtf8(box.text);
        EXPECT_NE(box.text.find(app::kSetAsideQuestion), std::wstring::npos);
        CloseConfigStorage();
        CloseStorages();
        EXPECT_EQ(ReadAll(file), bytes) << "never touched without Yes";
        EXPECT_FALSE(SetAside(folder, db.name));
      }
      ResetBootStateForTesting();
      GetGlobalEvent(kEventQuit).Reset();
      // Yes: kept aside byte for byte, and the start goes on with a new one.
      {
        formstest::DialogRecorder boxes;
        boxes.Answer(IDYES);
        EXPECT_EQ(Boot(), app::kExitOk);
        EXPECT_EQ(boxes.Boxes().size(), 1u);
        const auto aside = SetAside(folder, db.name);
        ASSERT_TRUE(aside);
        EXPECT_EQ(ReadAll(*aside), bytes);
        EXPECT_EQ(Database::DiagnoseDatabaseFile(text::FileNameToWide(file.string())),
                  Database::FileDamage::None);
        EXPECT_FALSE(GetGlobalEvent(kEventQuit).IsSet()) << "the start goes on";
        CloseConfigStorage();
        CloseStorages();
      }
      EXPECT_TRUE(TakeStorageNotices().empty());
      OthersUnchanged();
    }
  }
}

// Damage inside the library or the peak cache shows when a statement meets
// it while the program runs: it is reported once, nothing more is written
// to the file, and the next start treats it as damage found at the start:
// the library is asked about, the peak cache set aside and made afresh.
TEST_F(DamagedDatabases, DamageFoundWhileRunningIsDealtWithAtTheNextStart) {
  struct Case {
    const char* name;
    const char* table;
    bool cache;
    std::function<void()> read;  // a read that meets the damage
  };
  const Case cases[] = {
      {"library-1", "files", false,
       [] {
         config::FileListData row;
         EXPECT_EQ(Database::Library().ReadFileInfo(7, {1, 1}, row), -1);
       }},
      {"wave-1", "qvpk", true,
       [] {
         std::vector<unsigned char> peaks;
         EXPECT_FALSE(Database::Waveform().ReadPeaks(7, {1, 1}, peaks));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = FreshDataFolder(std::string("running-") + c.name);
    const fs::path file = folder / (std::string(c.name) + ".db");
    ASSERT_TRUE(storagetest::DamageTablePage(file.string(), c.table));
    const std::string bytes = ReadAll(file);
    const Snapshot before = Snap(folder);

    // A start opens it on its sound header, and a read meets the damage.
    {
      formstest::DialogRecorder boxes;
      InitDataFolder(env_);
      ASSERT_TRUE(OpenConfigStorage());
      ASSERT_TRUE(OpenStorages());
      c.read();
      const std::vector<std::wstring> reports = TakeStorageDamageReports();
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_EQ(reports[0], std::wstring(text::FileNameToWide(c.name)) +
                                L".db: database disk image is malformed. Nothing more is saved "
                                L"in it; the next start " +
                                (c.cache ? L"makes it afresh." : L"offers to set it aside."));
      c.read();
      EXPECT_TRUE(TakeStorageDamageReports().empty()) << "reported once";
      CloseConfigStorage();
      CloseStorages();
      ResetBootStateForTesting();
      EXPECT_TRUE(boxes.Boxes().empty());
    }
    EXPECT_EQ(ReadAll(file), bytes);

    if (c.cache) {
      formstest::DialogRecorder boxes;
      EXPECT_EQ(Boot(), app::kExitOk);
      EXPECT_TRUE(boxes.Boxes().empty());
      const std::vector<std::wstring> notices = TakeStorageNotices();
      ASSERT_EQ(notices.size(), 1u);
      EXPECT_NE(notices[0].find(L"wave-1.db was damaged"), std::wstring::npos);
    } else {
      formstest::DialogRecorder boxes;
      boxes.Answer(IDNO);
      EXPECT_EQ(Boot(), app::kExitStartupFailed);
      ASSERT_EQ(boxes.Boxes().size(), 1u);
      EXPECT_NE(
          boxes.Boxes()[0].text.find(text::FileNameToWide(file.string()) + L": file is damaged ("),
          std::wstring::npos)
          << text::WideToUtf8(boxes.Boxes()[0].text);
      EXPECT_NE(boxes.Boxes()[0].text.find(app::kSetAsideQuestion), std::wstring::npos);
      EXPECT_EQ(ReadAll(file), bytes) << "never touched without Yes";
      ResetBootStateForTesting();
      GetGlobalEvent(kEventQuit).Reset();
      boxes.Answer(IDYES);
      EXPECT_EQ(Boot(), app::kExitOk);
    }
    const auto aside = SetAside(folder, c.name);
    ASSERT_TRUE(aside);
    EXPECT_EQ(ReadAll(*aside), bytes) << "kept byte for byte";
    const Snapshot after = Snap(folder);
    for (const auto& [name, content] : before) {
      if (name == file.filename().string()) continue;
      ASSERT_TRUE(after.count(name)) << name;
      EXPECT_EQ(after.at(name), content) << name;
    }
    EXPECT_FALSE(after.count(file.filename().string() + ".damage-found"));
    ResetBootStateForTesting();
    GetGlobalEvent(kEventQuit).Reset();
  }
}

}  // namespace
