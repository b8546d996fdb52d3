// The frames a second start sends to the running instance over its local
// socket, and the reader that takes them apart again.
//
// A frame is a 16-byte header of four little-endian u32 values, then the
// payload:
//   magic    the bytes "QVIM"
//   message  10020 (activate: show and foreground the window) or
//            0x4A (copy data)
//   dwData   what the payload is; 1 = a command line
//   cbData   payload size in bytes
// A command line travels as UTF-16LE code units, no terminator, so cbData is
// twice the number of units; an empty text is still sent (cbData 0). The
// sender writes the activate frame, then the copy-data frame, and waits for
// one acknowledgement: a little-endian u32, nonzero when the text was taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace process {

inline constexpr uint32_t kFrameMagic = 0x4D495651;  // "QVIM" read as little-endian
// The window's activate message (WM_MAIN_ACTIVATE), tied by a static_assert
// in app/HandOverEndpoint.cpp.
inline constexpr uint32_t kFrameActivate = 10020;
inline constexpr uint32_t kFrameCopyData = 0x4A;
inline constexpr uint32_t kCopyDataCommandLine = 1;
inline constexpr size_t kFrameHeaderSize = 16;
// Header included; a bigger frame is refused when its header arrives.
inline constexpr size_t kMaxFrameSize = 1u << 20;
inline constexpr size_t kAckSize = 4;

struct HandOverFrame {
  uint32_t message = 0;
  uint32_t dwData = 0;
  std::string payload;  // cbData bytes
};

std::string EncodeFrame(uint32_t message, uint32_t dwData, std::string_view payload);
std::string EncodeActivateFrame();
std::string EncodeCommandLineFrame(const std::wstring& commandLine);
std::string EncodeAck(uint32_t result);

// UTF-16LE for a wide text: characters above U+FFFF become surrogate pairs,
// a lone surrogate (a file-name byte kept by the text codec) stays one unit.
std::string ToUtf16Le(std::wstring_view text);
// The reverse; pairs are joined, lone surrogates kept. size must be even.
std::wstring FromUtf16Le(std::string_view bytes);

// Takes frames apart from a byte stream that arrives in pieces of any size.
class FrameReader {
 public:
  enum class Error {
    None,
    BadMagic,
    TooLarge,
    OddLength,
    UnknownMessage,
  };

  explicit FrameReader(size_t maxFrameSize = kMaxFrameSize) : maxFrameSize_(maxFrameSize) {}

  // Appends bytes. Once an error is found, the reader stays in it.
  void Feed(std::string_view bytes);
  // Takes the next complete frame; false when none is complete (or there
  // was an error).
  bool Next(HandOverFrame& frame);
  Error error() const { return error_; }
  size_t buffered() const { return buffer_.size() - pos_; }

 private:
  void CheckHeader();

  std::string buffer_;
  size_t pos_ = 0;
  size_t maxFrameSize_;
  Error error_ = Error::None;
};

const char* ToString(FrameReader::Error error);

}  // namespace process
