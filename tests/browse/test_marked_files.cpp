/*
 * Checks MarkedFiles, which moves files flagged for delete in the user content store to the trash,
 * using real files in a temp folder and three storages opened in its db subfolder. RecordingPlayer
 * extends the recording host so StopPlayback and FreeStreams calls are logged in order.
 * DialogRecorder captures message boxes and supplies the chosen answer. Mark inserts a file item
 * with the delete mark, keyed by the hash of its path, and returns that key.
 */
#include <gtest/gtest.h>

#include "support/TrashHome.h"

#include <filesystem>

#include "RealFilesFixture.h"
#include "browse/MarkedFiles.h"
#include "core/Hashing.h"
#include "platform/forms/DialogRecorder.h"
#include "storage/CacheStorages.h"
#include "storage/LibraryStorage.h"
#include "support/QtTestApp.h"

using namespace core;
using namespace forms;
using namespace storage;

using namespace browse;
using filelisttest::Exists;
using filelisttest::W;

namespace {

class RecordingPlayer : public filelisttest::RecordingHost {
 public:
  std::vector<std::string> calls;
  void StopPlayback() override { calls.push_back("stop"); }
  void FreeStreams() override { calls.push_back("free"); }
};

class MarkedFilesTest : public filelisttest::RealFilesTest {
 protected:
  void SetUp() override {
    RealFilesTest::SetUp();
    const std::wstring folder = W(dir.File("db")) + L"/";
    std::filesystem::create_directories(dir.File("db"));
    ASSERT_TRUE(userContent.Open(folder));
    ASSERT_TRUE(library.Open(folder));
    ASSERT_TRUE(waveform.Open(folder));
    marked = std::make_unique<MarkedFiles>(*view, player,
                                           MarkedFilesDeps{&userContent, &library, &waveform});
  }
  uint64_t Mark(const std::string& path) {
    const uint64_t cid = hashing::MakePathKey(W(path));
    userContent.InsertItem(cid, Database::UserContentStorage::kFileItem,
                           Database::UserContentStorage::kFileDeleteMark, W(path));
    return cid;
  }

  Database::UserContentStorage userContent;
  Database::LibraryStorage library;
  Database::WaveformStorage waveform;
  RecordingPlayer player;
  std::unique_ptr<MarkedFiles> marked;
};

TEST_F(MarkedFilesTest, NothingMarkedNeedsNoQuestion) {
  formstest::DialogRecorder boxes;
  // With nothing marked, RecycleMarkedFiles asks no question and returns 0. It posts one notice of
  // kind 2.
  EXPECT_EQ(marked->RecycleMarkedFiles(), 0);
  EXPECT_TRUE(boxes.Boxes().empty());
  ASSERT_EQ(player.notices.size(), 1u);
  EXPECT_EQ(player.notices[0].text, L"No files marked for delete.");
  EXPECT_EQ(player.notices[0].kind, 2);
}

TEST_F(MarkedFilesTest, RecyclesThePlayingOneAfterStoppingItAndDropsItsRows) {
  const std::string playing = a + "playing.wav";
  std::ofstream(playing) << "pcm";
  const uint64_t cid = Mark(playing);
  // The second marked file is never created, so the trash cannot take it.
  Mark(a + "missing.wav");
  view->currentFileId = cid;
  Database::FileStat stat;
  ASSERT_TRUE(stat.Read(W(playing)));
  const unsigned char peaks[4] = {1, 2, 3, 4};
  // Peaks stored for the playing file let the test check that recycling removes its waveform
  // entry.
  ASSERT_TRUE(waveform.WritePeaks(cid, peaks, sizeof peaks, stat));

  formstest::DialogRecorder boxes;
  boxes.Answer(IDNO);
  // Answering No recycles nothing and leaves the player untouched.
  EXPECT_EQ(marked->RecycleMarkedFiles(), 0);
  EXPECT_TRUE(Exists(playing));
  EXPECT_TRUE(player.calls.empty());

  boxes.Answer(IDYES);
  // Answering Yes recycles the one existing file out of the two marked. Playback is stopped and
  // streams are freed first, and currentFileId is reset to 0.
  EXPECT_EQ(marked->RecycleMarkedFiles(), 1);
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_EQ(boxes.Boxes()[1].caption, L"Delete");
  EXPECT_EQ(boxes.Boxes()[1].text,
            L"2 file(s) marked for delete. Do you want to recycle these files now?");
  EXPECT_EQ(boxes.Boxes()[1].Icon(), MB_ICONWARNING);
  EXPECT_EQ(player.notices.back().text, L"1 of 2 file(s) were recycled.");
  EXPECT_EQ(player.notices.back().kind, 1);
  EXPECT_EQ(player.calls, (std::vector<std::string>{"stop", "free"}));
  EXPECT_EQ(view->currentFileId, 0u);
  EXPECT_FALSE(Exists(playing));
  EXPECT_TRUE(Exists(testsupport::TrashHomeFolder().File(".local/share/Trash/files/playing.wav")));
  std::vector<unsigned char> out;
  EXPECT_FALSE(waveform.ReadPeaks(cid, stat, out));
  int flags = -1;
  // The recycled file's item remains with its flags cleared to 0, and its stored peaks can no
  // longer be read.
  EXPECT_TRUE(userContent.GetItemFlags(cid, Database::UserContentStorage::kFileItem, flags));
  EXPECT_EQ(flags, 0);
  EXPECT_EQ(userContent.CountItems(0, 16), 1) << "the missing file stays marked";

  // Only a file the trash cannot take is left: nothing was recycled.
  boxes.Answer(IDYES);
  EXPECT_EQ(marked->RecycleMarkedFiles(), 0);
  EXPECT_EQ(player.notices.back().text, L"No files were recycled.");
}

}  // namespace
