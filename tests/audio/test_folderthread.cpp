/*
 * Drives TFolderThread, which fills a SharedFileList with the audio files of a queued folder. A
 * request is Abort, ResetCounters, QueueFolder and SignalStart. RunPendingJob then runs at most
 * one job on the calling thread: it lists entries, filters them by format and options, orders them
 * by natural name order, fills the row fields, wraps the view updates in begin/end and posts a
 * message when it finishes. The dependencies come in through FolderThreadDeps, and the onEntry
 * hook lets tests cut in mid-listing. The last tests start the real thread and count its idle
 * sleeps.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <unordered_map>

#include "ScannerFakes.h"
#include "audio/FolderThread.h"
#include "core/FileIO.h"
#include "core/StrUtils.h"
#include "core/TextCodec.h"
#include "support/TestSupport.h"

using namespace core;
using namespace config;
using namespace audio;

namespace {

namespace fs = std::filesystem;

// The count of 16 keeps the header's embedded NUL bytes, which the plain char-pointer constructor
// would stop at. The result is 216 bytes that pass the content check, as the hidden .y.wav shows.
const std::string kWav = std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + std::string(200, 'x');
// Matches no signature, so a file holding it can only be listed by its extension.
const std::string kNoSignature(64, 'z');

class FolderThreadTest : public ::testing::Test {
 protected:
  FolderThreadDeps Deps() {
    FolderThreadDeps d;
    d.fileList = &list;
    d.view = &view;
    d.poster = &poster;
    d.synchronize = InlineSync;
    // The count check comes first because flags[cid] alone would insert a zero entry for every
    // unknown cid.
    d.userFlags = [this](uint64_t cid) { return flags.count(cid) ? flags[cid] : 0u; };
    d.cancelTagScan = [this] { ++tagCancels; };
    return d;
  }

  // A producer's request: abort, reset, queue at the front, start.
  static void Request(TFolderThread& t, const std::string& folder) {
    // Abort comes first so that a job already running stops at its next entry, as
    // RequestMidListingStopsAtTheNextEntry shows.
    t.Abort();
    t.ResetCounters();
    t.QueueFolder(text::FileNameToWide(folder), 0, true);
    t.SignalStart();
  }

  // File names in the list's current row order, for comparing whole orderings.
  std::vector<std::wstring> Names() {
    std::vector<std::wstring> out;
    for (const auto& row : list.List().Get()) out.push_back(row.fileName);
    return out;
  }

  testsupport::TempDir dir;
  SharedFileList list;
  RecordingView view;
  RecordingPoster poster;
  std::map<uint64_t, uint32_t> flags;
  int tagCancels = 0;
};

TEST_F(FolderThreadTest, ListsAudioFilesSortedWithTheirRowFields) {
  dir.Write("b.MP3", kNoSignature);
  dir.Write("A.wav", kWav);
  dir.Write("c.flac", "fLaC");
  dir.Write("readme.txt", "text");
  dir.Write("song.mid", "MThd");  // a known format that is not listed
  const std::string folder = dir.File("");
  // Flags are keyed by the path key of the full file path; row 2 (c.flac) must carry 16.
  flags[hashing::MakePathKey(text::FileNameToWide(dir.File("c.flac")))] = 16;

  TFolderThread t(Deps());
  // The trailing "//" must collapse, so rows[0].folder ends in exactly one "/".
  Request(t, dir.path() + "//");
  EXPECT_TRUE(t.RunPendingJob());
  // A second call finds nothing signalled and returns false.
  EXPECT_FALSE(t.RunPendingJob());  // one job per start

  // b.MP3 is listed by extension alone despite its missing signature; readme.txt and song.mid are
  // left out.
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"A.wav", L"b.MP3", L"c.flac"}));
  const auto& rows = list.List().Get();
  EXPECT_EQ(rows[0].folder, text::FileNameToWide(dir.path()) + L"/");
  EXPECT_EQ(rows[0].formatId, FormatDetection::MakeFormatId("wav "));
  EXPECT_EQ(rows[1].kind, 2u);
  // The index field equals the row's position in the list.
  EXPECT_EQ(rows[2].index, 2);
  EXPECT_EQ(rows[2].userFlags, 16u);
  EXPECT_EQ(rows[0].size, kWav.size());
  EXPECT_TRUE(rows[0].valid);
  EXPECT_TRUE(rows[0].times.modified.IsSet());
  EXPECT_FALSE(rows[0].times.modified.utc);
  EXPECT_EQ(rows[1].cid, hashing::MakePathKey(text::FileNameToWide(dir.File("b.MP3"))));
  EXPECT_EQ(list.Index().Get().size(), 3u);

  EXPECT_EQ(t.FileCount(), 3);
  // The total sums the listed sizes: 216 + 64 + 4 = 284.
  EXPECT_EQ(t.ByteTotal(), kWav.size() + kNoSignature.size() + 4);
  EXPECT_EQ(poster.Messages(), (std::vector<uint32_t>{10022}));
  // One update bracket for the job: begin, clear, two counts of 3, end.
  EXPECT_EQ(view.Calls(),
            (std::vector<std::string>{"begin", "clear", "count 3", "count 3", "end"}));
  // Each job cancels the tag scan once.
  EXPECT_EQ(tagCancels, 1);
}

// Before any sort column is chosen the rows stay in the lister's order: it
// must be the natural order the name column sorts by, numbers by value.
TEST_F(FolderThreadTest, RowsComeInNaturalNameOrder) {
  for (const char* name : {"track_100.wav", "Track_3.wav", "track_10.wav", "track_1.wav",
                           "track_2.wav", "track_20.wav", "track_02.wav"}) {
    dir.Write(name, kWav);
  }
  TFolderThread t(Deps());
  Request(t, dir.path());
  EXPECT_TRUE(t.RunPendingJob());
  const std::vector<std::wstring> names = Names();
  // Digit runs compare by value, so 3 < 10 < 20 < 100, and case is ignored for Track_3; track_02
  // and track_2 have equal values and 02 comes first.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"track_1.wav", L"track_02.wav", L"track_2.wav",
                                              L"Track_3.wav", L"track_10.wav", L"track_20.wav",
                                              L"track_100.wav"}));
  // Checked against str::NaturalCompare itself, so the lister and the name column cannot disagree.
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const auto& x, const auto& y) {
    return str::NaturalCompare(x, y) < 0;
  }));
}

TEST_F(FolderThreadTest, FilterCases) {
  dir.Write("a.mp3", "");             // empty: hidden by default
  dir.Write("x.mp3", kNoSignature);   // no signature, listed by extension
  dir.Write(".x.mp3", kNoSignature);  // hidden name: content-checked, fails
  dir.Write(".y.wav", kWav);          // hidden name, passes the check
  fs::create_directory(dir.File("d.mp3"));

  struct Case {
    FolderThreadOptions options;
    std::vector<std::wstring> expected;
  };
  // The first option is hideEmptyFiles. With the second set, x.mp3 drops out, so every file must
  // then pass the content check. With hiding off, the empty a.mp3 and the directory d.mp3 appear.
  const Case cases[] = {
      {{true, false}, {L".y.wav", L"x.mp3"}},
      {{false, false}, {L".y.wav", L"a.mp3", L"d.mp3", L"x.mp3"}},
      {{true, true}, {L".y.wav"}},
  };
  for (const Case& c : cases) {
    // A fresh thread runs each case on the same list; each job leaves only its own rows.
    TFolderThread t(Deps());
    t.SetOptions(c.options);
    Request(t, dir.path());
    t.RunPendingJob();
    EXPECT_EQ(Names(), c.expected);
    EXPECT_EQ(t.FileCount(), static_cast<int>(c.expected.size()));
    if (!c.options.hideEmptyFiles) {
      // In the second case, row 2 is d.mp3, the directory, listed with size 0.
      EXPECT_EQ(list.List().Get()[2].size, 0u);  // the directory
    }
  }
  EXPECT_EQ(list.List().Get()[0].size, kWav.size());
}

// Past a few hundred lookups a job reads the user marks from one snapshot;
// rows on both sides of the switch get their own flags, and each job takes
// at most one snapshot.
TEST_F(FolderThreadTest, UserFlagsFromSingleLookupsThenOneSnapshot) {
  // Forty rows past the threshold, so rows are read both by single lookups and from the snapshot.
  const int files = TFolderThread::kFlagLookupsBeforeSnapshot + 40;
  std::vector<std::string> names;
  for (int i = 0; i < files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%04d.wav", i);
    names.push_back(dir.Write(name, kWav));
  }
  auto cidOf = [&](int i) { return hashing::MakePathKey(text::FileNameToWide(names[i])); };
  // Row 3 is read before the switch, row files-2 after it.
  flags[cidOf(3)] = 16;
  flags[cidOf(files - 2)] = 1;
  int lookups = 0, snapshots = 0;
  FolderThreadDeps d = Deps();
  d.userFlags = [&](uint64_t cid) {
    ++lookups;
    return flags.count(cid) ? flags[cid] : 0u;
  };
  d.userFlagSnapshot = [&](std::unordered_map<uint64_t, uint32_t>& out) {
    ++snapshots;
    for (const auto& [cid, f] : flags) out[cid] = f;
  };
  TFolderThread t(d);
  for (int job = 1; job <= 2; ++job) {
    Request(t, dir.path());
    t.RunPendingJob();
    ASSERT_EQ(list.RowCount(), files);
    const auto& rows = list.List().Get();
    for (int i = 0; i < files; ++i) {
      const uint32_t want = i == 3 ? 16 : i == files - 2 ? 1 : 0;
      ASSERT_EQ(rows[i].userFlags, want) << i;
    }
    // The counts add up over jobs: after job 2, twice the threshold in lookups and two snapshots,
    // so each job restarts its lookup budget.
    EXPECT_EQ(lookups, job * TFolderThread::kFlagLookupsBeforeSnapshot);
    EXPECT_EQ(snapshots, job);
  }
}

TEST_F(FolderThreadTest, LaterRequestReplacesEarlierOneBeforeTheJobRuns) {
  testsupport::TempDir other;
  dir.Write("first.wav", kWav);
  other.Write("second.wav", kWav);
  TFolderThread t(Deps());
  Request(t, dir.path());
  // The second request arrives before any job runs; only its folder is listed and only one
  // finished message is posted.
  Request(t, other.path());
  EXPECT_TRUE(t.RunPendingJob());
  EXPECT_EQ(Names(), std::vector<std::wstring>{L"second.wav"});
  EXPECT_EQ(poster.Count(10022), 1);
  EXPECT_FALSE(t.RunPendingJob());
}

TEST_F(FolderThreadTest, RequestMidListingStopsAtTheNextEntry) {
  testsupport::TempDir other;
  for (const char* n : {"1.wav", "2.wav", "3.wav"}) dir.Write(n, kWav);
  other.Write("new.wav", kWav);
  FolderThreadDeps d = Deps();
  TFolderThread* self = nullptr;
  int seen = 0;
  // Called for each directory entry; on the first one a new request is made from inside the
  // running job.
  d.onEntry = [&](const std::wstring&) {
    if (++seen == 1) Request(*self, other.path());
  };
  TFolderThread t(d);
  self = &t;
  Request(t, dir.path());
  t.RunPendingJob();
  // Only 1.wav was added before the abort took effect, and the aborted job posts no finished
  // message.
  EXPECT_EQ(Names(), std::vector<std::wstring>{L"1.wav"});
  EXPECT_TRUE(poster.Messages().empty());
  EXPECT_EQ(view.Calls().back(), "end");  // the update bracket still closes

  // The next job lists the new folder; the reset in its request brings the counters down to one
  // file of 216 bytes.
  t.RunPendingJob();
  EXPECT_EQ(Names(), std::vector<std::wstring>{L"new.wav"});
  EXPECT_EQ(t.FileCount(), 1);
  EXPECT_EQ(t.ByteTotal(), kWav.size());
  EXPECT_EQ(poster.Messages(), std::vector<uint32_t>{10022});
}

TEST_F(FolderThreadTest, FolderDeletedWhileListingKeepsRowsAndFinishes) {
  const std::string sub = dir.File("sub");
  fs::create_directory(sub);
  for (const char* n : {"1.wav", "2.wav", "3.wav"}) std::ofstream(sub + "/" + n) << kWav;
  FolderThreadDeps d = Deps();
  d.onEntry = [&](const std::wstring& name) {
    // The folder vanishes when 2.wav is reached; rows already added stay and the job still posts
    // its message.
    if (name == L"2.wav") fs::remove_all(sub);  // after the first row
  };
  TFolderThread t(d);
  Request(t, sub);
  t.RunPendingJob();
  EXPECT_EQ(Names(), std::vector<std::wstring>{L"1.wav"});
  EXPECT_EQ(poster.Messages(), std::vector<uint32_t>{10022});
}

TEST_F(FolderThreadTest, OddEntriesAreNeitherListedNorOpened) {
  // Opening a FIFO for reading blocks until a writer appears, so the lister must reject these
  // without opening them. The /dev/null link, the self-loop, the dangling link and the socket are
  // not regular files either.
  ASSERT_EQ(::mkfifo(dir.File("x.mp3").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(dir.File(".y.mp3").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/null", dir.File("n.mp3").c_str()), 0);
  ASSERT_EQ(::symlink(dir.File("l.mp3").c_str(), dir.File("l.mp3").c_str()), 0);
  ASSERT_EQ(::symlink(dir.File("gone.wav").c_str(), dir.File("dangling.wav").c_str()), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sockPath = dir.File("s.wav");
  // sun_path has a fixed size, so the length is checked before strcpy.
  ASSERT_LT(sockPath.size(), sizeof(addr.sun_path));
  std::strcpy(addr.sun_path, sockPath.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  // The name byte is not valid UTF-8; the file must still be listed and opened through the wide
  // name.
  dir.Write("b\xe9.wav", kWav);  // not UTF-8
  ASSERT_EQ(::symlink(dir.File("b\xe9.wav").c_str(), dir.File("link.wav").c_str()), 0);

  // With both settings of hideEmpty, only the two entries that lead to a regular file remain: the
  // odd name and the link to it.
  for (bool hideEmpty : {true, false}) {
    TFolderThread t(Deps());
    t.SetOptions({hideEmpty, true});  // content checks would open them
    Request(t, dir.path());
    t.RunPendingJob();
    ASSERT_EQ(list.RowCount(), 2);
    const auto& rows = list.List().Get();
    EXPECT_EQ(rows[0].fileName, text::FileNameToWide("b\xe9.wav"));
    EXPECT_EQ(rows[1].fileName, L"link.wav");
    // The stored wide name must convert back to the raw bytes, or the file would fail to open.
    const int fd = OpenRegularFileForRead(rows[0].GetFullPath());
    EXPECT_GE(fd, 0);
    if (fd >= 0) ::close(fd);
  }
  ::close(sock);
}

TEST_F(FolderThreadTest, QueueKeysAndPurges) {
  TFolderThread t(Deps());
  // Trailing separators are dropped for the key, so "/music" repeats the first item and is refused
  // even at the front.
  EXPECT_TRUE(t.QueueFolder(L"/music//", 0, false));
  EXPECT_FALSE(t.QueueFolder(L"/music", 0, true));  // same key
  EXPECT_TRUE(t.QueueFolder(L"/", 0, false));
  EXPECT_TRUE(t.QueueArtist(0, false, 42));
  std::wstring p;
  t.Queue().GetPathAt(0, p);
  EXPECT_EQ(p, L"/music");
  t.Queue().GetPathAt(1, p);
  EXPECT_EQ(p, L"/");
  t.Queue().GetPathAt(2, p);
  // Artist items are queued under a pseudo path built from the artist number.
  EXPECT_EQ(p, L"quorvel://artist#42");

  t.PurgeQueue();  // drops items older than generation 0: none
  EXPECT_EQ(t.Queue().Size(), 3u);
  t.PurgeQueue();  // now all of them are older
  EXPECT_EQ(t.Queue().Size(), 0u);
  // Each purge raises the generation by one: 0 to 1 to 2.
  EXPECT_EQ(t.Generation(), 2);
}

TEST_F(FolderThreadTest, PseudoPathsListNothingButStillFinish) {
  TFolderThread t(Deps());
  t.Abort();
  t.ResetCounters();
  // Genre and playlist items add no rows, but the job still posts its finished message.
  t.QueueGenre(0, true, 5);
  t.QueuePlaylist(L"/x/list.m3u8", 0, false);
  t.SignalStart();
  t.RunPendingJob();
  EXPECT_EQ(list.RowCount(), 0);
  EXPECT_EQ(poster.Messages(), std::vector<uint32_t>{10022});
}

TEST_F(FolderThreadTest, RootFolderKeepsItsSeparator) {
  TFolderThread t(Deps());
  FileListData row;
  row.SetFileInfo(L"/", L"nothing-here.wav", 0);
  // Built as the lister builds it for a file of the root: the folder must
  // stay "/" rather than end up empty, which would drop the row.
  EXPECT_TRUE(t.AddFile(row, false));
  EXPECT_EQ(row.GetFullPath(), L"/nothing-here.wav");
  // The cid comes from the full path with a single separator.
  EXPECT_EQ(row.cid, hashing::MakePathKey(L"/nothing-here.wav"));
}

TEST_F(FolderThreadTest, RunsAsAThread) {
  dir.Write("a.wav", kWav);
  FolderThreadDeps d = Deps();
  d.view = nullptr;  // no main window: view calls are skipped
  TFolderThread t(d);
  ASSERT_TRUE(t.Start());
  Request(t, dir.path());
  EXPECT_TRUE(poster.WaitFor(10022));
  // Terminate must come before WaitFor, since an idle lister sleeps until woken and would never
  // return.
  t.Terminate();
  t.WaitFor();
  EXPECT_EQ(list.RowCount(), 1);
}

// An idle lister sleeps until a request, Terminate or the quit event wakes
// it: between two events it takes no turn of its own.
TEST_F(FolderThreadTest, IdleListerSleepsUntilARequestTerminateOrQuit) {
  dir.Write("a.wav", kWav);
  for (const bool byQuit : {false, true}) {
    SCOPED_TRACE(byQuit ? "quit" : "terminate");
    // The quit event is global; it is reset for each pass so the previous pass's Set does not end
    // the new thread at once.
    GetGlobalEvent(kEventQuit).Reset();
    poster.Clear();
    FolderThreadDeps d = Deps();
    d.view = nullptr;
    TFolderThread t(d);
    ASSERT_TRUE(t.Start());
    // IdleWaits counts how many times the thread went to sleep: 1 once started and idle, 2 after
    // the job.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return t.IdleWaits() == 1; }));
    Request(t, dir.path());
    ASSERT_TRUE(poster.WaitFor(TFolderThread::kMessageFolderListed));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return t.IdleWaits() == 2; }));
    if (byQuit)
      GetGlobalEvent(kEventQuit).Set();
    else
      t.Terminate();
    EXPECT_TRUE(testsupport::WaitUntil([&] { return t.Finished(); }));
    // Still 2: the wake-up ended the thread without another sleep, so it took no turn of its own
    // between events.
    EXPECT_EQ(t.IdleWaits(), 2u);
  }
  // The global quit event is left clear for later tests.
  GetGlobalEvent(kEventQuit).Reset();
}

}  // namespace
