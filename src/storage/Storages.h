// The program's five storages. They are built, in the order below, when the
// program's static data is initialised and destroyed in reverse order at
// exit; a storage still open then is closed by its destructor. Start-up
// opens them (config first, the other four later) and shut-down closes them
// through the boot steps in app/Boot.h. Tests build their own storages on a
// folder of their own instead of using these.
#pragma once

#include "storage/CacheStorages.h"
#include "storage/ConfigStorage.h"
#include "storage/LibraryStorage.h"

namespace storage {

namespace Database {

LibraryStorage& Library();
WaveformStorage& Waveform();
HistoryStorage& History();
UserContentStorage& UserContent();
ConfigStorage& Config();

}  // namespace Database

}  // namespace storage
