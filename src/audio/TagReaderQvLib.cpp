// The tag scanner's reader over the support library.
#include "audio/TagReader.h"
#include "platform/qvlib/Tags.h"

namespace audio {

using namespace qvlib;

namespace {

// Owns one support-library tag handle for its whole life. The constructor creates it and the
// destructor frees it; in between, each file opens and closes on the same handle.
class QvLibTagReader : public TagReader {
 public:
  QvLibTagReader() : handle_(tag_create()) {}
  ~QvLibTagReader() override { tag_free(handle_); }

  bool Open(const std::wstring& path) override { return tag_open(handle_, path.c_str(), 1, 2); }
  void Close() override { tag_close(handle_); }
  void GetString(int field, wchar_t* buffer, int size) override {
    tag_get_string(handle_, field, buffer, size);
  }
  int GetInt(int field, int def) override { return tag_get_int(handle_, field, def); }
  void GetAudioInfo(int& seconds, int& bitrate, int& sampleRate, int& channels) override {
    tag_get_audio_info(handle_, &seconds, &bitrate, &sampleRate, &channels);
  }

 private:
  tag_handle handle_;
};

}  // namespace

// Each call makes a fresh reader with its own handle; TTagThread builds one at its first pass when
// it was given none.
std::unique_ptr<TagReader> MakeSupportLibraryTagReader() {
  return std::make_unique<QvLibTagReader>();
}

}  // namespace audio
