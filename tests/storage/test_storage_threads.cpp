#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "config/FileListData.h"
#include "storage/CacheStorages.h"
#include "storage/ConfigStorage.h"
#include "storage/LibraryStorage.h"
#include "storage/StorageTestUtil.h"
#include "support/TestSupport.h"

using namespace storage;
using namespace config;

using storagetest::Folder;

namespace {

// The main thread writes (settings, tag rows, the cache clear) while the
// folder lister and the peak scanner read from the same connections. Every
// read of data that nobody changes must come back right, and a cache entry
// that the clear may have removed must come back whole or not at all.
TEST(StorageThreads, TwoReadersAndAWriterShareTheConnections) {
  testsupport::TempDir dir;
  Database::ConfigStorage config;
  Database::LibraryStorage library;
  Database::UserContentStorage marks;
  Database::WaveformStorage wave;
  ASSERT_TRUE(config.Open(Folder(dir)));
  ASSERT_TRUE(library.Open(Folder(dir)));
  ASSERT_TRUE(marks.Open(Folder(dir)));
  ASSERT_TRUE(wave.Open(Folder(dir)));

  ASSERT_TRUE(config.SetInt(L"stable", 77));
  FileListData row;
  row.cid = 1;
  row.tags.SetString(kTagTitle, L"stable title");
  row.tags.SetInt32(kTagDuration, 321);
  const Database::FileStat st{4096, 1000};
  ASSERT_TRUE(library.WriteFileInfo(L"s.mp3", st, row, 1, 1, 1));
  ASSERT_TRUE(marks.InsertItem(1, 0, 16, L"/s.mp3"));
  const std::vector<unsigned char> peaks(10240, 0x5A);
  ASSERT_TRUE(wave.WritePeaks(1, peaks.data(), peaks.size(), st));

  constexpr int kRounds = 400;
  std::atomic<int> wrongReads{0};
  std::atomic<bool> writerDone{false};

  auto reader = [&] {
    std::vector<unsigned char> out;
    FileListData data;
    for (int i = 0; i < kRounds || !writerDone.load(); ++i) {
      if (config.GetInt(L"stable", 0) != 77) ++wrongReads;
      if (library.ReadFileInfo(1, st, data) != 1 ||
          data.tags.GetString(kTagTitle, L"") != L"stable title" ||
          data.tags.GetInt(kTagDuration, 0) != 321)
        ++wrongReads;
      if (storagetest::Flags(marks, 1, 0) != 16) ++wrongReads;
      out.clear();
      if (wave.ReadPeaks(1, st, out) && out != peaks) ++wrongReads;
      if (i > 100 * kRounds) break;
    }
  };
  auto writer = [&] {
    for (int i = 0; i < kRounds; ++i) {
      config.SetInt(L"churn." + std::to_wstring(i % 17), i);
      config.SetString(L"text", std::wstring(i % 50, L'x'));
      FileListData other;
      other.cid = 1000 + static_cast<std::uint64_t>(i);
      other.tags.SetString(kTagTitle, L"other");
      library.WriteFileInfo(L"o.mp3", st, other, 1, 1, 1);
      marks.InsertItem(2, 0, i, L"/o.mp3");
      if (i % 40 == 0) wave.Clear();
      wave.WritePeaks(1, peaks.data(), peaks.size(), st);
      wave.WritePeaks(2, peaks.data(), i % 100, st);
    }
    writerDone = true;
  };

  std::vector<std::thread> threads;
  threads.emplace_back(reader);
  threads.emplace_back(reader);
  threads.emplace_back(writer);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrongReads.load(), 0);
  EXPECT_EQ(config.GetInt(L"churn.0", -1), 391);  // last i with i % 17 == 0
}

}  // namespace
