// Recycling the files marked for delete: each goes to the trash (never
// deleted for good), the playing one is stopped and its streams freed
// first, and a recycled file loses its library, peak-cache and file-item
// rows. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace storage::Database {
class LibraryStorage;
class UserContentStorage;
class WaveformStorage;
}  // namespace storage::Database

namespace browse {

class BrowseHost;
class FileListView;

struct MarkedFilesDeps {
  // Null: the program's storages.
  storage::Database::UserContentStorage* userContent = nullptr;
  storage::Database::LibraryStorage* library = nullptr;
  storage::Database::WaveformStorage* waveform = nullptr;
};

class MarkedFiles {
 public:
  MarkedFiles(FileListView& view, BrowseHost& host, MarkedFilesDeps deps = {});

  // A cid of 0 is taken from the path. False when the trash refused it.
  bool RecycleMarkedFile(const std::wstring& path, uint64_t cid);
  // Asks first; returns the files recycled.
  int RecycleMarkedFiles();

 private:
  FileListView& view_;
  BrowseHost& host_;
  storage::Database::UserContentStorage& userContent_;
  storage::Database::LibraryStorage& library_;
  storage::Database::WaveformStorage& waveform_;
};

}  // namespace browse
