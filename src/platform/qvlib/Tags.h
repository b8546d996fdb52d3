// Reading tags and audio properties of a file, for the tag scanner.
//
// One reader per thread: a handle is never shared. Every tag_open is
// followed by tag_close, whatever it returned. Only regular files are
// opened, so a FIFO or a device named like an audio file cannot block the
// scanner.
#pragma once

namespace qvlib {

struct tag_reader;
using tag_handle = tag_reader*;

// Field ids of tag_get_string and tag_get_int.
enum : int {
  kTagFieldArtist = 1,
  kTagFieldTitle = 3,
  kTagFieldAlbum = 4,
  kTagFieldGenres = 5,  // a list: entries ended by NUL, the list by an empty entry
  kTagFieldExtra = 6,   // a list, always empty
  kTagFieldTrack = 7,
  kTagFieldYear = 8,
  kTagFieldRating = 9,  // 0..100, 20 a star
};

// The scanner's buffer size, in characters.
inline constexpr int kTagBufferSize = 4096;

tag_handle tag_create();
void tag_free(tag_handle handle);

// path is a file name as the file list holds it (lossless bytes). The two
// integers are accepted as the scanner passes them (1, 2) and select
// nothing. False for anything but a regular file that TagLib reads or the
// audio library plays (audiolib::FileGetInfo; such a file has no tags).
bool tag_open(tag_handle handle, const wchar_t* path, int reserved1, int reserved2);
void tag_close(tag_handle handle);

// A text always ends with NUL inside size characters, cut when longer; a
// list always ends with two NULs inside size, cut before the first entry
// that does not fit. Empty when absent or nothing is open.
void tag_get_string(tag_handle handle, int field, wchar_t* buffer, int size);

// The value, or defaultValue when the file has none: track = the leading
// number of TRACKNUMBER ("3/12" gives 3), year = the leading digits of DATE,
// rating from the first ID3v2 POPM frame (1-31 20, 32-95 40, 96-159 60,
// 160-223 80, 224-255 100; 0 means unrated), else FMPS_RATING x 100.
int tag_get_int(tag_handle handle, int field, int defaultValue);

// Length in whole seconds, bit rate in kbit/s, sample rate in Hz, channels;
// all 0 when nothing tells them. TagLib's, when it gives a length, a rate
// and channels; else all four as the audio library plays the file (its
// look, once per open file, costs a stream's open or a module's load): a
// tracker module at 44100 Hz in stereo for the song's duration, with bit
// rate 0, a stream with the average bit rate over the file. What plays
// there depends on the format plug-ins loaded at the time.
void tag_get_audio_info(tag_handle handle, int* length, int* bitrate, int* sampleRate,
                        int* channels);

}  // namespace qvlib
