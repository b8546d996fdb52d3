/*
 * Builds and parses the hand-over wire format. EncodeFrame writes the 16-byte little-endian header
 * and the payload, and the UTF-16LE helpers convert command lines. FrameReader accumulates stream
 * bytes, judges each frame's header as soon as its 16 bytes are there, and hands out complete
 * frames in order. Its error is sticky: once one is set, Feed and Next do nothing.
 */
#include "platform/process/HandOverFrame.h"

namespace process {

namespace {

void PutU32(std::string& out, uint32_t v) {
  // Least significant byte first, e.g. 10020 (0x2724) becomes 24 27 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t GetU32(std::string_view in, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{static_cast<unsigned char>(in[at + i])} << (8 * i);
  return v;
}

void PutUnit(std::string& out, uint32_t unit) {
  out.push_back(static_cast<char>(unit & 0xFF));
  out.push_back(static_cast<char>((unit >> 8) & 0xFF));
}

bool IsHigh(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::string EncodeFrame(uint32_t message, uint32_t dwData, std::string_view payload) {
  std::string out;
  out.reserve(kFrameHeaderSize + payload.size());
  PutU32(out, kFrameMagic);
  PutU32(out, message);
  PutU32(out, dwData);
  PutU32(out, static_cast<uint32_t>(payload.size()));
  out.append(payload);
  return out;
}

std::string EncodeActivateFrame() { return EncodeFrame(kFrameActivate, 0, {}); }

std::string EncodeCommandLineFrame(const std::wstring& commandLine) {
  return EncodeFrame(kFrameCopyData, kCopyDataCommandLine, ToUtf16Le(commandLine));
}

std::string EncodeAck(uint32_t result) {
  std::string out;
  PutU32(out, result);
  return out;
}

std::string ToUtf16Le(std::wstring_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (wchar_t wc : text) {
    const auto c = static_cast<uint32_t>(wc);
    // Example: U+1F600 minus 0x10000 is 0xF600; its top ten bits, 0x3D, give the high unit 0xD83D
    // and its low ten bits, 0x200, give 0xDE00. Values above U+10FFFF become U+FFFD.
    if (c > 0xFFFF && c <= 0x10FFFF) {
      PutUnit(out, 0xD800 + ((c - 0x10000) >> 10));
      PutUnit(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      PutUnit(out, c > 0x10FFFF ? 0xFFFD : c);
    }
  }
  return out;
}

std::wstring FromUtf16Le(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size() / 2);
  auto unitAt = [&](size_t i) {
    return uint32_t{static_cast<unsigned char>(bytes[i])} |
           (uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8);
  };
  // A trailing odd byte is ignored; a high unit joins the next one only when a whole low unit
  // follows, otherwise each unit stays on its own.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const uint32_t u = unitAt(i);
    if (IsHigh(u) && i + 3 < bytes.size() && IsLow(unitAt(i + 2))) {
      out.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (unitAt(i + 2) - 0xDC00)));
      i += 2;
    } else {
      out.push_back(static_cast<wchar_t>(u));
    }
  }
  return out;
}

void FrameReader::Feed(std::string_view bytes) {
  if (error_ != Error::None) return;
  // The buffer is reset only once every byte has been consumed; a partial frame keeps its bytes in
  // place.
  if (pos_ > 0 && pos_ == buffer_.size()) {
    buffer_.clear();
    pos_ = 0;
  }
  buffer_.append(bytes);
  CheckHeader();
}

void FrameReader::CheckHeader() {
  const std::string_view rest = std::string_view(buffer_).substr(pos_);
  if (rest.size() < kFrameHeaderSize) return;
  const uint32_t message = GetU32(rest, 4);
  const uint32_t cbData = GetU32(rest, 12);
  if (GetU32(rest, 0) != kFrameMagic) {
    error_ = Error::BadMagic;
  } else if (message != kFrameActivate && message != kFrameCopyData) {
    error_ = Error::UnknownMessage;
  } else if (cbData > maxFrameSize_ - kFrameHeaderSize) {
    error_ = Error::TooLarge;
  } else if (cbData % 2 != 0) {
    error_ = Error::OddLength;
  }
}

bool FrameReader::Next(HandOverFrame& frame) {
  if (error_ != Error::None) return false;
  // CheckHeader has already judged the header at pos_, so only completeness is tested here.
  const std::string_view rest = std::string_view(buffer_).substr(pos_);
  if (rest.size() < kFrameHeaderSize) return false;
  const uint32_t cbData = GetU32(rest, 12);
  if (rest.size() < kFrameHeaderSize + cbData) return false;
  frame.message = GetU32(rest, 4);
  frame.dwData = GetU32(rest, 8);
  frame.payload.assign(rest.substr(kFrameHeaderSize, cbData));
  pos_ += kFrameHeaderSize + cbData;
  // Judges the next frame's header at once, since it may already be buffered behind this one.
  CheckHeader();
  return true;
}

const char* ToString(FrameReader::Error error) {
  switch (error) {
    case FrameReader::Error::None: return "none";
    case FrameReader::Error::BadMagic: return "bad magic";
    case FrameReader::Error::TooLarge: return "frame too large";
    case FrameReader::Error::OddLength: return "odd payload length";
    case FrameReader::Error::UnknownMessage: return "unknown message";
  }
  return "?";
}

}  // namespace process
