// Explicit conversions between the program's text type and the byte forms
// that the outside world fixes.
//
// std::wstring holds UTF-32 on this platform. Wherever bytes are defined by
// a stored format or a peer (hash input, the hand-over frame, SQLite text,
// Qt, file names) the conversion is spelled out here; nothing relies on the
// width of wchar_t or on the process locale.
#pragma once

#include <string>
#include <string_view>

namespace core {

namespace text {

// UTF-16 code units. Characters above U+FFFF become surrogate pairs; a code
// point that cannot be encoded (above U+10FFFF) becomes U+FFFD.
std::u16string WideToUtf16(std::wstring_view text);

// Pairs are joined; a lone surrogate is kept as it stands, so any sequence
// of code units survives Utf16 -> Wide -> Utf16 unchanged.
std::wstring Utf16ToWide(std::u16string_view units);

// The UTF-16 code units as little-endian bytes, 2 a unit, no terminator.
std::string WideToUtf16LE(std::wstring_view text);
std::wstring Utf16LEToWide(std::string_view bytes);  // an odd last byte is dropped

// UTF-8 with 1- to 4-byte forms. Surrogates and code points above U+10FFFF
// are written as U+FFFD.
std::string WideToUtf8(std::wstring_view text);

// Strict UTF-8 decoding: overlong forms, encoded surrogates, code points
// above U+10FFFF, stray continuation bytes and cut sequences are invalid;
// each invalid byte becomes U+FFFD. Returns false when any byte was invalid.
bool Utf8ToWideStrict(std::string_view bytes, std::wstring& out);
std::wstring Utf8ToWideLenient(std::string_view bytes);

// File names are bytes. Valid UTF-8 is decoded; every byte that is not part
// of a valid sequence maps to U+DC80..U+DCFF (the byte's value + 0xDC00).
// FileNameFromWide reverses it, so bytes -> wide -> bytes is lossless for
// every name the file system can hold.
std::wstring FileNameToWide(std::string_view bytes);
std::string FileNameFromWide(std::wstring_view name);

}  // namespace text

}  // namespace core
