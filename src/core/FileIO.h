// Read-only file access with byte-order-mark detection, and whole-file reads.
//
// Only regular files are ever opened for reading. A FIFO, socket or device
// that happens to carry an audio extension would otherwise block the worker
// that opened it (a FIFO's open() waits for a writer), so the open itself is
// non-blocking and the descriptor is dropped unless fstat() says S_ISREG.
#pragma once

#include <cstdint>
#include <string>

namespace core {

// Encoding codes from the byte-order mark at the start of a file. The values
// are stored and compared by callers; keep them as they are.
enum : int {
  kBomNone = 0,
  kBomUtf8 = 8,
  kBomUtf16LE = 16,
  kBomUtf16BE = 17,
  kBomUtf32LE = 32,
  kBomUtf32BE = 33,
};

// Classifies the first four bytes of a file. Missing bytes of a shorter file
// must be passed as 0. The marks are tested in a fixed order -- UTF-8,
// UTF-32LE, UTF-32BE, UTF-16LE, UTF-16BE -- so FF FE 00 00 is UTF-32LE and a
// two-byte file FF FE is UTF-32LE as well.
int ClassifyBom(const unsigned char bytes[4]);
// Length of the mark for an encoding code: 3, 4, 4, 2, 2, or 0.
int BomLength(int encoding);
// 8, 16 or 32 for the Unicode codes, 1 for anything else.
int CharSizeOf(int encoding);

// Reads a whole regular file into out. Refuses folders, FIFOs, sockets and
// devices. On any failure returns false with out cleared.
bool ReadFileBytes(const std::wstring& path, std::string& out);

// Opens path for reading if, and only if, it is a regular file. Returns the
// descriptor (O_CLOEXEC, blocking) or -1 with errno set; errno is EISDIR for
// a folder and EINVAL for any other non-regular file.
int OpenRegularFileForRead(const std::wstring& path);

class FileIO {
 public:
  // Origins for Seek, with the values callers know from the C library.
  enum Origin : int { kBegin = 0, kCurrent = 1, kEnd = 2 };

  FileIO();
  ~FileIO();
  FileIO(const FileIO&) = delete;
  FileIO& operator=(const FileIO&) = delete;

  // Closes whatever was open, then opens path for reading. With skipBom the
  // reader starts just after a byte-order mark; without it at 0.
  bool Open(const std::wstring& path, bool skipBom);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Reads the first four bytes, classifies them and returns to the position
  // held before the call, plus the mark's length when skip is true.
  int DetectBom(bool skip);
  int GetCharSize() const;

  // False only when closed or when the system refuses the position (for
  // example a negative result).
  bool Seek(int64_t offset, int origin);
  // The current position; 0 when closed or on error.
  int64_t Tell() const;
  // 64-bit size of the open file; -1 when closed or on error.
  int64_t Size() const;

  // Reads up to n bytes. 0 for n <= 0 without reading; -1 on failure or when
  // closed; otherwise the number of bytes read, fewer only at end of file.
  int Read(void* buffer, int n);

  // True when the next n bytes equal bytes (ASCII case-insensitively when
  // caseSensitive is false); the position is restored after a read that
  // returned data. False when closed, for a null or empty pattern, for a
  // pattern whose first byte is 0, and whenever fewer than n bytes could be
  // read.
  bool CompareAt(const char* bytes, int n, bool caseSensitive);

  const std::wstring& GetPath() const { return path_; }
  int GetEncoding() const { return encoding_; }

 private:
  std::wstring path_;
  int fd_ = -1;
  int encoding_ = 0;
  int charSize_ = 0;
};

}  // namespace core
