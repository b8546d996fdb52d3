#include "storage/Storages.h"

namespace storage {

namespace Database {

// One translation unit, so the order of construction is the order written.
namespace {
LibraryStorage gLibrary;
WaveformStorage gWaveform;
HistoryStorage gHistory;
UserContentStorage gUserContent;
ConfigStorage gConfig;
}  // namespace

LibraryStorage& Library() { return gLibrary; }
WaveformStorage& Waveform() { return gWaveform; }
HistoryStorage& History() { return gHistory; }
UserContentStorage& UserContent() { return gUserContent; }
ConfigStorage& Config() { return gConfig; }

}  // namespace Database

}  // namespace storage
