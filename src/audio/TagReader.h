// The tag calls the tag scanner makes, behind a narrow interface: the
// program passes the support library's reader, tests a fake.
#pragma once

#include <memory>
#include <string>

namespace audio {

class TagReader {
 public:
  virtual ~TagReader() = default;
  // tag_open(handle, path, 1, 2). Close follows every attempt.
  virtual bool Open(const std::wstring& path) = 0;
  virtual void Close() = 0;
  // A NUL-terminated text of at most size characters; empty when absent.
  virtual void GetString(int field, wchar_t* buffer, int size) = 0;
  virtual int GetInt(int field, int def) = 0;
  virtual void GetAudioInfo(int& seconds, int& bitrate, int& sampleRate, int& channels) = 0;
};

// One reader over the support library (tag_create ... tag_free).
std::unique_ptr<TagReader> MakeSupportLibraryTagReader();

}  // namespace audio
