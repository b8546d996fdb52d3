/*
 * Converts between wide strings, which hold one code point per element, and UTF-16 units,
 * little-endian UTF-16 bytes, UTF-8 and file-name bytes. DecodeOne is the one UTF-8 validator, and
 * both strict decoding and file-name decoding go through it. AppendUtf8 is the one UTF-8 encoder,
 * and both encoders go through it. Text that cannot be encoded or decoded becomes U+FFFD. The
 * file-name pair differs: it escapes each undecodable byte into U+DC80..U+DCFF, so those bytes
 * come back unchanged. No state is shared between calls.
 */
#include "core/TextCodec.h"

namespace core {

namespace text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Expects c at most U+10FFFF and never a surrogate; both callers substitute U+FFFD first. For
// example, U+00E9 takes the two-byte branch: 0xC0|(0xE9>>6) gives 0xC3, and 0x80|(0xE9&0x3F) gives
// 0xA9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes one well-formed UTF-8 sequence at bytes[i]. Returns its length,
// or 0 when the bytes there do not start a valid sequence.
size_t DecodeOne(std::string_view bytes, size_t i, char32_t& cp) {
  // The cast to unsigned char makes bytes of 0x80 and above compare as positive values against the
  // lead patterns.
  const auto b = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = b(i);
  // Needs i < bytes.size(). The length check below uses this count to reject a sequence cut off by
  // the end of the input.
  const size_t left = bytes.size() - i;
  if (lead < 0x80) {
    cp = lead;
    return 1;
  }
  size_t len;
  char32_t min;
  // The lead's high bits give the length: 110xxxxx, 1110xxxx or 11110xxx. A stray continuation
  // byte (10xxxxxx) and a lead of 0xF8 and above fall through to the failure return.
  if ((lead & 0xE0) == 0xC0) {
    len = 2, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    len = 3, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    len = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (left < len) return 0;
  for (size_t k = 1; k < len; ++k) {
    const unsigned char c = b(i + k);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  // min rejects overlong forms. For example, C0 80 decodes to 0, which is below 0x80, so it
  // returns 0.
  if (cp < min || cp > 0x10FFFF || IsSurrogate(cp)) return 0;
  return len;
}

}  // namespace

std::u16string WideToUtf16(std::wstring_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    // A code point above U+10FFFF cannot be paired, so it becomes U+FFFD. A value in D800..DFFF is
    // below 0x10000 and is copied as a single unit.
    auto c = static_cast<char32_t>(wc);
    if (c < 0x10000) {
      out += static_cast<char16_t>(c);
    } else if (c <= 0x10FFFF) {
      // For example, U+1F600 minus 0x10000 is 0xF600. Its top ten bits (0x3D) give D83D and its
      // low ten bits (0x200) give DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(kReplacement);
    }
  }
  return out;
}

std::wstring Utf16ToWide(std::u16string_view units) {
  std::wstring out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    const char32_t c = units[i];
    // Only a high unit directly followed by a low unit is joined. Any other unit, lone surrogates
    // included, passes through unchanged, which keeps the round trip exact.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      out += static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else {
      out += static_cast<wchar_t>(c);
    }
  }
  return out;
}

std::string WideToUtf16LE(std::wstring_view text) {
  const std::u16string units = WideToUtf16(text);
  std::string out;
  out.resize(units.size() * 2);
  for (size_t i = 0; i < units.size(); ++i) {
    // The low byte comes first, so U+00E9 becomes E9 00.
    out[2 * i] = static_cast<char>(units[i] & 0xFF);
    out[2 * i + 1] = static_cast<char>(units[i] >> 8);
  }
  return out;
}

std::wstring Utf16LEToWide(std::string_view bytes) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  // The i + 1 bound stops before an odd trailing byte, so that byte is dropped.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                   (static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  return Utf16ToWide(units);
}

std::string WideToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    const auto c = static_cast<char32_t>(wc);
    AppendUtf8(out, (c > 0x10FFFF || IsSurrogate(c)) ? kReplacement : c);
  }
  return out;
}

bool Utf8ToWideStrict(std::string_view bytes, std::wstring& out) {
  out.clear();
  out.reserve(bytes.size());
  bool valid = true;
  for (size_t i = 0; i < bytes.size();) {
    char32_t cp;
    const size_t len = DecodeOne(bytes, i, cp);
    // After an invalid byte only one byte is skipped. A sequence cut at the end, such as E2 82,
    // therefore yields two U+FFFD.
    if (len == 0) {
      out += static_cast<wchar_t>(kReplacement);
      valid = false;
      ++i;
    } else {
      out += static_cast<wchar_t>(cp);
      i += len;
    }
  }
  return valid;
}

std::wstring Utf8ToWideLenient(std::string_view bytes) {
  std::wstring out;
  // The validity result is discarded; the output already has U+FFFD where bytes were invalid.
  Utf8ToWideStrict(bytes, out);
  return out;
}

std::wstring FileNameToWide(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    char32_t cp;
    const size_t len = DecodeOne(bytes, i, cp);
    if (len == 0) {
      // Bytes below 0x80 always decode, so only bytes from 0x80 to 0xFF land here. They map to
      // U+DC80..U+DCFF; for example, 0xFF becomes U+DCFF.
      out += static_cast<wchar_t>(0xDC00 + static_cast<unsigned char>(bytes[i]));
      ++i;
    } else {
      out += static_cast<wchar_t>(cp);
      i += len;
    }
  }
  return out;
}

std::string FileNameFromWide(std::wstring_view name) {
  std::string out;
  out.reserve(name.size());
  for (wchar_t wc : name) {
    const auto c = static_cast<char32_t>(wc);
    // This range holds exactly the escapes that FileNameToWide produces. Other surrogates cannot
    // come from a file name, so they are written as U+FFFD.
    if (c >= 0xDC80 && c <= 0xDCFF) {
      out += static_cast<char>(c - 0xDC00);
    } else {
      AppendUtf8(out, (c > 0x10FFFF || IsSurrogate(c)) ? kReplacement : c);
    }
  }
  return out;
}

}  // namespace text

}  // namespace core
