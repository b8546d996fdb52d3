// Indexed reads on one core from a file database with a warm cache, and
// what a check of the whole file at open would cost.
//
// A library of 100,000 files (5,000 folders, 2,000 artists, 4,000 albums):
// ReadFileInfo at random cids; the settings: GetInt and GetString over every
// key. Each is printed beside the same SELECT on the raw C API, prepared
// once (the layer's limit; aim: within 1.5x), and beside the sqlite3 shell
// running the same SELECTs on the same file (aim: ours no slower per
// lookup). Aim for the layer: at least 50,000 reads per second each.
//
// After the table, ours and the raw C API alternate round by round and print
// one line each: the reads above, and settings sets (UPDATE, then INSERT when
// nothing changed), autocommit and inside one transaction, the raw side on a
// file of its own opened with the same pragmas (aim: within 1.5x).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "PeerCompare.h"
#include "config/FileListData.h"
#include "storage/ConfigStorage.h"
#include "storage/LibraryStorage.h"

using namespace core;
using namespace storage;
using namespace config;

namespace {

constexpr int kFiles = 100000, kPaths = 5000, kArtists = 2000, kAlbums = 4000;
constexpr int kConfigKeys = 80;

struct Data {
  benchutil::Folder folder;
  Database::LibraryStorage library;
  Database::ConfigStorage config;
  std::vector<std::uint64_t> cids;  // random order
  std::vector<int> files;           // the file number of each cid
  std::vector<std::wstring> keys;
  bool ok = false;

  Data() {
    if (!library.Open(folder.wide()) || !config.Open(folder.wide())) return;
    std::vector<std::int64_t> paths(kPaths), artists(kArtists), albums(kAlbums);
    {
      sqlite::AutoTransaction tx(library);
      for (int i = 0; i < kPaths; ++i)
        library.GetOrAddPathId(L"/music/folder " + std::to_wstring(i) + L"/", paths[i]);
      for (int i = 0; i < kArtists; ++i)
        library.GetOrAddArtistId(L"Artist " + std::to_wstring(i), artists[i]);
      for (int i = 0; i < kAlbums; ++i)
        library.GetOrAddAlbumId(L"Album " + std::to_wstring(i), albums[i]);
      for (int i = 0; i < kFiles; ++i) {
        FileListData row;
        row.cid = 0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(i + 1);
        row.tags.SetString(kTagTitle, L"Title of track " + std::to_wstring(i));
        row.tags.SetInt16(kTagYear, static_cast<std::int16_t>(1960 + i % 60));
        row.tags.SetInt16(kTagTrack, static_cast<std::int16_t>(1 + i % 20));
        row.tags.SetInt32(kTagDuration, 120 + i % 400);
        row.tags.SetInt32(kTagSampleRate, 44100);
        row.tags.SetInt16(kTagBitRate, 320);
        row.tags.SetInt8(kTagBitDepth, 16);
        row.tags.SetInt8(kTagChannels, 2);
        library.WriteFileInfo(L"track " + std::to_wstring(i) + L".flac", {5000000 + i, 1700000000},
                              row, paths[i % kPaths], artists[i % kArtists], albums[i % kAlbums]);
        cids.push_back(row.cid);
      }
      tx.SetCommit(true);
    }
    {
      sqlite::AutoTransaction tx(config);
      for (int i = 0; i < kConfigKeys; ++i) {
        keys.push_back(L"section.key_number_" + std::to_wstring(i));
        if (i % 2)
          config.SetInt(keys.back(), i);
        else
          config.SetString(keys.back(), L"value " + std::to_wstring(i));
      }
      tx.SetCommit(true);
    }
    files.resize(cids.size());
    for (std::size_t i = 0; i < files.size(); ++i) files[i] = static_cast<int>(i);
    std::shuffle(files.begin(), files.end(), std::mt19937_64(42));
    for (std::size_t i = 0; i < files.size(); ++i)
      cids[i] = 0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(files[i] + 1);
    ok = true;
  }
};

Data& Get() {
  static Data data;
  return data;
}

std::string Utf8(const std::wstring& w) { return text::WideToUtf8(w); }

void BM_ReadFileInfo(benchmark::State& state) {
  Data& d = Get();
  if (!d.ok) return state.SkipWithError("setup failed");
  FileListData row;
  std::size_t i = 0, filled = 0;
  for (auto _ : state) {
    const std::size_t k = i++ % d.cids.size();
    // The stat of a row is what its file would give: a filled row each time.
    const Database::FileStat st{5000000 + d.files[k], 1700000000};
    filled += d.library.ReadFileInfo(d.cids[k], st, row) == 1;
  }
  state.SetItemsProcessed(state.iterations());
  // Anything below 1 means the figure is of refused reads, not of reads.
  state.counters["filled"] =
      static_cast<double>(filled) / static_cast<double>(std::max<std::size_t>(1, i));
}
BENCHMARK(BM_ReadFileInfo);

void BM_RawFileInfo(benchmark::State& state) {
  Data& d = Get();
  if (!d.ok) return state.SkipWithError("setup failed");
  sqlite3* db = d.library.HandleForTesting();
  sqlite3_stmt* stmt = nullptr;
  const std::string sql = Utf8(Database::LibraryStorage::FileInfoSql());
  sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
  std::size_t i = 0;
  for (auto _ : state) {
    sqlite3_bind_int64(stmt, 1, static_cast<sqlite3_int64>(d.cids[i++ % d.cids.size()]));
    if (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int c = 0; c < 14; ++c) {
        if (c >= 11 || c == 0)
          benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
        else
          benchmark::DoNotOptimize(sqlite3_column_int64(stmt, c));
      }
    }
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawFileInfo);

void BM_ConfigGetInt(benchmark::State& state) {
  Data& d = Get();
  if (!d.ok) return state.SkipWithError("setup failed");
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(d.config.GetInt(d.keys[i++ % d.keys.size()], 0));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConfigGetInt);

void BM_ConfigGetString(benchmark::State& state) {
  Data& d = Get();
  if (!d.ok) return state.SkipWithError("setup failed");
  std::size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(d.config.GetString(d.keys[i++ % d.keys.size()], L""));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConfigGetString);

void BM_RawConfigSelect(benchmark::State& state) {
  Data& d = Get();
  if (!d.ok) return state.SkipWithError("setup failed");
  std::vector<std::string> keys;
  for (const auto& k : d.keys) keys.push_back(Utf8(k));
  sqlite3* db = d.config.HandleForTesting();
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT [value] FROM [config] WHERE [name]=?1;", -1, &stmt, nullptr);
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& k = keys[i++ % keys.size()];
    sqlite3_bind_text(stmt, 1, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
    if (sqlite3_step(stmt) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_text(stmt, 0));
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawConfigSelect);

// The shell reads a script of lookups; its start-up is spread over them.
void RunShell(benchmark::State& state, const std::string& dbFile,
              const std::vector<std::string>& selects) {
  const std::string script = Get().folder.path() + "/lookups.sql";
  {
    std::ofstream out(script);
    for (const std::string& s : selects) out << s << '\n';
  }
  const std::string command = "sqlite3 '" + dbFile + "' < '" + script + "' > /dev/null";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int rc = std::system(command.c_str());
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (rc != 0) return state.SkipWithError("sqlite3 shell not available");
    state.SetIterationTime(took.count() / static_cast<double>(selects.size()));
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("time is per lookup");
}

void BM_ShellFileInfo(benchmark::State& state) {
  Data& d = Get();
  if (!d.ok) return state.SkipWithError("setup failed");
  std::string sql = Utf8(Database::LibraryStorage::FileInfoSql());
  sql = sql.substr(0, sql.find("?1"));
  std::vector<std::string> selects;
  for (std::size_t i = 0; i < 20000; ++i)
    selects.push_back(sql + std::to_string(static_cast<std::int64_t>(d.cids[i])) + " LIMIT 1;");
  RunShell(state, d.folder.path() + "/library-1.db", selects);
}
BENCHMARK(BM_ShellFileInfo)->UseManualTime()->Iterations(3);

void BM_ShellConfigSelect(benchmark::State& state) {
  Data& d = Get();
  if (!d.ok) return state.SkipWithError("setup failed");
  std::vector<std::string> selects;
  for (std::size_t i = 0; i < 20000; ++i)
    selects.push_back("SELECT [value] FROM [config] WHERE [name]='" +
                      Utf8(d.keys[i % d.keys.size()]) + "';");
  RunShell(state, d.folder.path() + "/config-2.db", selects);
}
BENCHMARK(BM_ShellConfigSelect)->UseManualTime()->Iterations(3);

// The whole-file checks an open can make, with a warm cache: SQLite's quick
// check (every page and record), which the settings, user-content and
// history files get at every open, and its full check (indexes too), which
// a file marked damaged by an earlier run gets. The library and the peak
// cache are not checked at open: their figures here say why. MiB is the
// file's size, so that a cold read from disk can be reckoned beside it.
void RunCheck(benchmark::State& state, sqlite::Database& db, sqlite::Database::Check depth) {
  std::wstring problem;
  for (auto _ : state) {
    if (!db.CheckIntegrity(depth, problem) || !problem.empty())
      return state.SkipWithError("the check failed");
  }
  state.counters["MiB"] = static_cast<double>(db.GetPageSize()) *
                          static_cast<double>(db.GetPageCount()) / (1024.0 * 1024.0);
}

void BM_QuickCheckLibrary(benchmark::State& state) {
  Data& d = Get();
  if (!d.ok) return state.SkipWithError("setup failed");
  RunCheck(state, d.library, sqlite::Database::Check::kQuick);
}
BENCHMARK(BM_QuickCheckLibrary)->Unit(benchmark::kMillisecond);

void BM_FullCheckLibrary(benchmark::State& state) {
  Data& d = Get();
  if (!d.ok) return state.SkipWithError("setup failed");
  RunCheck(state, d.library, sqlite::Database::Check::kFull);
}
BENCHMARK(BM_FullCheckLibrary)->Unit(benchmark::kMillisecond);

void BM_QuickCheckSettings(benchmark::State& state) {
  Data& d = Get();
  if (!d.ok) return state.SkipWithError("setup failed");
  RunCheck(state, d.config, sqlite::Database::Check::kQuick);
}
BENCHMARK(BM_QuickCheckSettings)->Unit(benchmark::kMicrosecond);

// A settings table like ours on a connection of its own, set through the C
// API with the same statements and pragmas.
class RawConfig {
 public:
  explicit RawConfig(const std::string& file) {
    sqlite3_open_v2(file.c_str(), &db_,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    sqlite3_exec(db_,
                 "PRAGMA journal_mode=TRUNCATE; PRAGMA temp_store=2; PRAGMA cache_size=10000;"
                 "CREATE TABLE IF NOT EXISTS [config] ([name] TEXT NOT NULL, [value] BLOB, "
                 "PRIMARY KEY ([name]) );",
                 nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db_, "UPDATE [config] SET [value]=?2 WHERE [name]=?1;", -1, &update_,
                       nullptr);
    sqlite3_prepare_v2(db_, "INSERT INTO [config] ([name],[value]) VALUES (?1,?2);", -1, &insert_,
                       nullptr);
  }
  ~RawConfig() {
    sqlite3_finalize(update_);
    sqlite3_finalize(insert_);
    sqlite3_close_v2(db_);
  }
  bool SetInt(const std::string& name, int value) {
    if (!Step(update_, name, value)) return false;
    return sqlite3_changes(db_) != 0 || Step(insert_, name, value);
  }
  void Exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

 private:
  bool Step(sqlite3_stmt* s, const std::string& name, int value) {
    sqlite3_bind_text(s, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    sqlite3_bind_int64(s, 2, value);
    const bool done = sqlite3_step(s) == SQLITE_DONE;
    sqlite3_reset(s);
    return done;
  }
  sqlite3* db_ = nullptr;
  sqlite3_stmt* update_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
};

void CompareReads(Data& d) {
  benchpeer::Options o;
  o.perRun = 20000;
  o.scale = 1e6;
  o.unit = "us";
  o.goal = 1.5;
  sqlite3_stmt* stmt = nullptr;
  const std::string sql = Utf8(Database::LibraryStorage::FileInfoSql());
  sqlite3_prepare_v2(d.library.HandleForTesting(), sql.c_str(), -1, &stmt, nullptr);
  FileListData row;
  benchpeer::Compare(
      "ReadFileInfo, random cid", "sqlite3 C API, same SELECT", o,
      [&] {
        for (std::size_t k = 0; k < 20000; ++k)
          d.library.ReadFileInfo(d.cids[k], {5000000 + d.files[k], 1700000000}, row);
      },
      [&] {
        for (std::size_t k = 0; k < 20000; ++k) {
          sqlite3_bind_int64(stmt, 1, static_cast<sqlite3_int64>(d.cids[k]));
          if (sqlite3_step(stmt) == SQLITE_ROW)
            for (int c = 0; c < 14; ++c) {
              if (c >= 11 || c == 0)
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
              else
                benchmark::DoNotOptimize(sqlite3_column_int64(stmt, c));
            }
          sqlite3_reset(stmt);
        }
      });
  sqlite3_finalize(stmt);

  std::vector<std::string> keys;
  for (const auto& k : d.keys) keys.push_back(Utf8(k));
  sqlite3_prepare_v2(d.config.HandleForTesting(), "SELECT [value] FROM [config] WHERE [name]=?1;",
                     -1, &stmt, nullptr);
  benchpeer::Compare(
      "settings GetString", "sqlite3 C API, same SELECT", o,
      [&] {
        for (std::size_t i = 0; i < 20000; ++i)
          benchmark::DoNotOptimize(d.config.GetString(d.keys[i % d.keys.size()], L""));
      },
      [&] {
        for (std::size_t i = 0; i < 20000; ++i) {
          const std::string& k = keys[i % keys.size()];
          sqlite3_bind_text(stmt, 1, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
          if (sqlite3_step(stmt) == SQLITE_ROW)
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, 0));
          sqlite3_reset(stmt);
        }
      });
  sqlite3_finalize(stmt);
}

void CompareSets(Data& d) {
  RawConfig raw(d.folder.path() + "/raw-config.db");
  std::vector<std::string> keys;
  for (const auto& k : d.keys) {
    keys.push_back(Utf8(k));
    raw.SetInt(keys.back(), 0);
  }
  benchpeer::Options o;
  o.scale = 1e6;
  o.unit = "us";
  o.goal = 1.5;
  int value = 0;
  o.perRun = 8000;
  benchpeer::Compare(
      "settings SetInt, inside a transaction", "sqlite3 C API, same statements and pragmas", o,
      [&] {
        sqlite::AutoTransaction tx(d.config);
        for (int i = 0; i < 8000; ++i) d.config.SetInt(d.keys[i % d.keys.size()], ++value);
        tx.SetCommit(true);
      },
      [&] {
        raw.Exec("BEGIN;");
        for (int i = 0; i < 8000; ++i) raw.SetInt(keys[i % keys.size()], ++value);
        raw.Exec("COMMIT;");
      });
  o.perRun = 40;
  benchpeer::Compare(
      "settings SetInt, autocommit", "sqlite3 C API, same statements and pragmas", o,
      [&] {
        for (int i = 0; i < 40; ++i) d.config.SetInt(d.keys[i % d.keys.size()], ++value);
      },
      [&] {
        for (int i = 0; i < 40; ++i) raw.SetInt(keys[i % keys.size()], ++value);
      });
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Data& d = Get();
  if (!d.ok) return 1;
  std::printf("\nours beside the C API (best of %d, alternating; ratio = ours / peer)\n",
              benchpeer::Options{}.rounds);
  CompareReads(d);
  CompareSets(d);
  return 0;
}
