// The tag scanner's writes for 10,000 new files in one committed
// transaction: folder, artist and album ids, two genres, the file row. Aim:
// under one second; printed beside the same statements on the raw C API,
// opened with the pragmas and busy timeout the library storage sets, the
// two alternating in one run (bench/PeerCompare.h).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "PeerCompare.h"
#include "config/FileListData.h"
#include "storage/LibraryStorage.h"

using namespace storage;
using namespace config;

namespace {

constexpr int kFiles = 10000;

// Writes every row inside one transaction; the commit flag is set only after the loop, so the
// whole batch of 10,000 files ends as one committed transaction when tx leaves scope.
void WriteOurs(Database::LibraryStorage& library) {
  sqlite::AutoTransaction tx(library);
  for (int i = 0; i < kFiles; ++i) {
    std::int64_t path = 0, artist = 0, album = 0;
    // Integer division groups files: 20 per folder, 50 per artist and 12 per album, giving 500
    // folders, 200 artists and 834 albums. For example, i = 45 lands in folder 2, artist 0 and
    // album 3, so most calls find an existing id.
    library.GetOrAddPathId(L"/music/folder " + std::to_wstring(i / 20) + L"/", path);
    library.GetOrAddArtistId(L"Artist " + std::to_wstring(i / 50), artist);
    library.GetOrAddAlbumId(L"Album " + std::to_wstring(i / 12), album);
    FileListData row;
    // Uses i + 1 so that file 0 does not get cid 0. Multiplying by an odd constant modulo 2^64
    // keeps all 10,000 cids distinct.
    row.cid = 0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(i + 1);
    // Every file links to "Rock", shared by all, and to one of 30 numbered genres, so only 31
    // genre rows ever exist.
    library.AddFileGenres(row.cid, {L"Rock", L"Genre " + std::to_wstring(i % 30)});
    row.tags.SetString(kTagTitle, L"Title " + std::to_wstring(i));
    row.tags.SetInt32(kTagDuration, 200);
    // Passes size 4000000 and mtime 1700000000, the same values the raw side binds to columns 3
    // and 10.
    library.WriteFileInfo(L"track.flac", {4000000, 1700000000}, row, path, artist, album);
  }
  tx.SetCommit(true);
}

// Setup and teardown run with timing paused, so only WriteOurs on a freshly opened, empty library
// is measured.
void BM_TagWrites(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto folder = std::make_unique<benchutil::Folder>();
    auto library = std::make_unique<Database::LibraryStorage>();
    // A failed open ends the benchmark with an error instead of timing nothing.
    if (!library->Open(folder->wide())) return state.SkipWithError("open failed");
    state.ResumeTiming();
    WriteOurs(*library);
    state.PauseTiming();
    // Closes the storage before its folder is destroyed.
    library.reset();
    folder.reset();
    state.ResumeTiming();
  }
  // Reports throughput as files, not iterations: 3 × 10,000.
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_TagWrites)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same work with the same SQL on the raw C API (UTF-8 text, no locks).
struct Raw {
  // Holds statement pairs at indexes 0/1, 2/3 and 4/5, each a select and an insert for paths,
  // artists and albums. Index 6 links a genre to a file, and index 7 writes the file row.
  sqlite3* db = nullptr;
  sqlite3_stmt* s[8] = {};
  sqlite3_stmt* gsel = nullptr;
  sqlite3_stmt* gins = nullptr;
  // Finalising or closing a null handle is a no-op in SQLite, so a partly opened Raw still tears
  // down.
  ~Raw() {
    for (auto* st : s) sqlite3_finalize(st);
    sqlite3_finalize(gsel);
    sqlite3_finalize(gins);
    sqlite3_close(db);
  }
  // The schema made by the storage and closed again, then the file opened
  // here and the statements prepared.
  bool Open(const benchutil::Folder& folder) {
    {
      // Lets the storage create the schema. The scope closes it before the same file is opened
      // again here.
      Database::LibraryStorage library;
      if (!library.Open(folder.wide())) return false;
    }
    const std::string file = folder.path() + "/library-1.db";
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return false;
    // What the library storage sets on open.
    sqlite3_busy_timeout(db, 3000);
    sqlite3_exec(db, "PRAGMA journal_mode=TRUNCATE; PRAGMA temp_store=1; PRAGMA cache_size=10000;",
                 nullptr, nullptr, nullptr);
    const char* sql[8] = {
        "SELECT [id] FROM [paths] WHERE [name]=?1 LIMIT 1;",
        "INSERT OR IGNORE INTO [paths] ([name]) VALUES (?1);",
        "SELECT [id] FROM [artists] WHERE [name]=?1 LIMIT 1;",
        "INSERT OR IGNORE INTO [artists] ([name]) VALUES (?1);",
        "SELECT [id] FROM [albums] WHERE [name]=?1 LIMIT 1;",
        "INSERT OR IGNORE INTO [albums] ([name]) VALUES (?1);",
        "INSERT OR IGNORE INTO [genres_mgt] ([cid],[genreid]) VALUES (?1,?2);",
        "INSERT OR REPLACE INTO [files] "
        "([cid],[name],[size],[title],[artistid],[albumid],[pathid],[year],[track],[mtime],"
        "[rating],[duration],[bitrate],[bitdepth],[samplerate],[channels]) VALUES ( "
        "?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16);",
    };
    for (int i = 0; i < 8; ++i) sqlite3_prepare_v2(db, sql[i], -1, &s[i], nullptr);
    sqlite3_prepare_v2(db, "SELECT [id] FROM [genres] WHERE [name]=?1 LIMIT 1;", -1, &gsel,
                       nullptr);
    sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO [genres] ([name]) VALUES (?1);", -1, &gins,
                       nullptr);
    return true;
  }
  // Looks the name up first and returns its id if one exists. Otherwise it inserts the name and
  // returns the new rowid. For "Artist 0", file 0 inserts the row, and the next 49 files find it
  // with the select alone.
  std::int64_t GetOrAdd(int select, int insert, const std::string& name) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so passing a temporary string is fine.
    sqlite3_bind_text(s[select], 1, name.c_str(), -1, SQLITE_TRANSIENT);
    std::int64_t id = -1;
    if (sqlite3_step(s[select]) == SQLITE_ROW) id = sqlite3_column_int64(s[select], 0);
    // Resets the statement after each step so it can be rebound on the next call.
    sqlite3_reset(s[select]);
    if (id > 0) return id;
    sqlite3_bind_text(s[insert], 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(s[insert]);
    sqlite3_reset(s[insert]);
    return sqlite3_last_insert_rowid(db);
  }
};

void WriteRaw(Raw& raw) {
  // Wraps all writes in one explicit transaction, matching the single transaction on our side.
  sqlite3_exec(raw.db, "BEGIN;", nullptr, nullptr, nullptr);
  for (int i = 0; i < kFiles; ++i) {
    const std::int64_t path = raw.GetOrAdd(0, 1, "/music/folder " + std::to_string(i / 20) + "/");
    const std::int64_t artist = raw.GetOrAdd(2, 3, "Artist " + std::to_string(i / 50));
    const std::int64_t album = raw.GetOrAdd(4, 5, "Album " + std::to_string(i / 12));
    // Binds the cid as signed 64-bit, as SQLite requires; the bit pattern equals the unsigned cid
    // on our side.
    const auto cid = static_cast<sqlite3_int64>(0x9E3779B97F4A7C15ull * (i + 1));
    // Repeats the lookup-or-insert from GetOrAdd, but on the genre statements, then links each
    // genre id to the file.
    for (const std::string& g : {std::string("Rock"), "Genre " + std::to_string(i % 30)}) {
      sqlite3_bind_text(raw.gsel, 1, g.c_str(), -1, SQLITE_TRANSIENT);
      std::int64_t id = -1;
      if (sqlite3_step(raw.gsel) == SQLITE_ROW) id = sqlite3_column_int64(raw.gsel, 0);
      sqlite3_reset(raw.gsel);
      if (id <= 0) {
        sqlite3_bind_text(raw.gins, 1, g.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(raw.gins);
        sqlite3_reset(raw.gins);
        id = sqlite3_last_insert_rowid(raw.db);
      }
      sqlite3_bind_int64(raw.s[6], 1, cid);
      sqlite3_bind_int64(raw.s[6], 2, id);
      sqlite3_step(raw.s[6]);
      sqlite3_reset(raw.s[6]);
    }
    sqlite3_stmt* f = raw.s[7];
    const std::string title = "Title " + std::to_string(i);
    sqlite3_bind_int64(f, 1, cid);
    sqlite3_bind_text(f, 2, "track.flac", -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(f, 3, 4000000);
    sqlite3_bind_text(f, 4, title.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(f, 5, artist);
    sqlite3_bind_int64(f, 6, album);
    sqlite3_bind_int64(f, 7, path);
    // Fills columns 8 to 16 with -1, except mtime (10) at 1700000000 and duration (12) at 200,
    // mirroring the tag set on our side.
    for (int p = 8; p <= 16; ++p)
      sqlite3_bind_int(f, p, p == 10 ? 1700000000 : (p == 12 ? 200 : -1));
    sqlite3_step(f);
    // Clears the bindings so no value carries over to the next file.
    sqlite3_clear_bindings(f);
    sqlite3_reset(f);
  }
  sqlite3_exec(raw.db, "COMMIT;", nullptr, nullptr, nullptr);
}

void BM_RawTagWrites(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto folder = std::make_unique<benchutil::Folder>();
    auto raw = std::make_unique<Raw>();
    // Open also builds the schema through the storage, outside the timed region.
    if (!raw->Open(*folder)) return state.SkipWithError("open failed");
    state.ResumeTiming();
    WriteRaw(*raw);
    state.PauseTiming();
    raw.reset();
    folder.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_RawTagWrites)->Unit(benchmark::kMillisecond)->Iterations(3);

// Ours beside the raw side on one line, each round on new files.
void PrintSummary() {
  std::printf("\nours beside the peer (best of each, alternating; ratio = ours / peer)\n");
  benchpeer::Options o;
  // Runs 5 rounds; each prepare lambda starts that side on a new folder.
  o.rounds = 5;
  std::unique_ptr<benchutil::Folder> ourFolder, rawFolder;
  std::unique_ptr<Database::LibraryStorage> library;
  std::unique_ptr<Raw> raw;
  auto f = benchpeer::Alternate(
      o,
      [&] {
        // Closes the old storage before assigning the folder, because that assignment destroys the
        // previous folder.
        library.reset();
        ourFolder = std::make_unique<benchutil::Folder>();
        library = std::make_unique<Database::LibraryStorage>();
        library->Open(ourFolder->wide());
      },
      [&] { WriteOurs(*library); },
      [&] {
        raw.reset();
        rawFolder = std::make_unique<benchutil::Folder>();
        raw = std::make_unique<Raw>();
        raw->Open(*rawFolder);
      },
      [&] { WriteRaw(*raw); });
  // Closes both databases before printing the result.
  library.reset();
  raw.reset();
  benchpeer::Print("tag writes, 10,000 files in a transaction", f, o,
                   "sqlite3 C API, same statements and pragmas");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Prints the side-by-side summary only after the registered benchmarks have finished.
  PrintSummary();
  return 0;
}
