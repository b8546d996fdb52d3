/*
 * Moves the files marked for delete to the trash and then drops each recycled file's rows from the
 * library, waveform and user-content stores. RecycleMarkedFiles reads the marks, asks the user,
 * then calls RecycleMarkedFile for each file. That call stops playback first when the file is the
 * one playing. The three storages are bound once in the constructor, either from the deps or from
 * the program-wide accessors.
 */
#include "browse/MarkedFiles.h"

#include "browse/BrowseHost.h"
#include "browse/FileListChecks.h"
#include "browse/FileListView.h"
#include "controls/FooterNotifier.h"
#include "core/Hashing.h"
#include "core/Paths.h"
#include "platform/forms/Dialogs.h"
#include "storage/Storages.h"

namespace browse {

using namespace core;
using namespace forms;
using namespace storage;
using namespace controls;

namespace {

constexpr int kAutomatic = 0;
constexpr int kFileItem = Database::UserContentStorage::kFileItem;
constexpr int kDeleteMark = Database::UserContentStorage::kFileDeleteMark;

}  // namespace

// Each null dependency falls back to the matching Database accessor, and the references are fixed
// for the object's life.
MarkedFiles::MarkedFiles(FileListView& view, BrowseHost& host, MarkedFilesDeps deps)
    : view_(view),
      host_(host),
      userContent_(deps.userContent ? *deps.userContent : Database::UserContent()),
      library_(deps.library ? *deps.library : Database::Library()),
      waveform_(deps.waveform ? *deps.waveform : Database::Waveform()) {}

bool MarkedFiles::RecycleMarkedFile(const std::wstring& path, uint64_t cid) {
  QV_FILELIST_MAIN_THREAD();
  // A cid of 0 is replaced by the path's key. If that key is also 0, nothing is done.
  if (cid == 0) cid = hashing::MakePathKey(path);
  if (cid == 0) return false;
  const bool playing = cid == view_.currentFileId;
  // Playback is stopped before the move is tried. If the trash then refuses the file, playback
  // stays stopped but currentFileId is kept.
  if (playing) {
    host_.StopPlayback();
    host_.FreeStreams();
  }
  if (!DeleteToRecycleBin(path)) return false;
  if (playing) view_.currentFileId = 0;
  // Rows are removed only after the trash took the file, so a refused file keeps its library row,
  // its peaks and its mark.
  library_.DeleteFile(cid);
  waveform_.DeletePeaks(cid);
  userContent_.DeleteItem(cid, kFileItem);
  return true;
}

int MarkedFiles::RecycleMarkedFiles() {
  QV_FILELIST_MAIN_THREAD();
  // A negative count and a failed list read both produce the same read-error notice.
  const int marked = userContent_.CountItems(kFileItem, kDeleteMark);
  std::vector<Database::UserContentStorage::Item> items;
  // Collected first: recycling removes the rows being walked.
  if (marked < 0 || !userContent_.ListItems(kFileItem, kDeleteMark, items)) {
    host_.ShowNotification(kNotifyError, L"Marked files could not be read.", kAutomatic);
    return 0;
  }
  if (marked < 1) {
    host_.ShowNotification(kNotifyNotice, L"No files marked for delete.", kAutomatic);
    return 0;
  }
  const std::wstring question = std::to_wstring(marked) +
                                L" file(s) marked for delete. Do you want to recycle these files now?";
  if (forms::MessageBox(question, L"Delete", MB_YESNO | MB_ICONWARNING) != IDYES) return 0;
  int recycled = 0;
  // A file the trash refuses is skipped and keeps its mark for a later run.
  for (const auto& [cid, path] : items) {
    if (RecycleMarkedFile(path, cid)) ++recycled;
  }
  // For example, 3 counted and 2 recycled gives "2 of 3 file(s) were recycled."
  if (recycled > 0) {
    host_.ShowNotification(
        kNotifySuccess,
        std::to_wstring(recycled) + L" of " + std::to_wstring(marked) + L" file(s) were recycled.",
        kAutomatic);
  } else {
    host_.ShowNotification(kNotifyNotice, L"No files were recycled.", kAutomatic);
  }
  return recycled;
}

}  // namespace browse
