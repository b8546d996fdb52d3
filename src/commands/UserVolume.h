// The user volume the volume menu saves and restores. It lives only in
// the settings: read as a float (absent: -1, none), written as a double,
// and a value of 0 removes it, so the menu then offers "Restore (none)".
//
// The main window's pmvSaveUserClick calls SaveUserVolume(config,
// player.GetVolume()); pmVolume's popup and pmvRestoreUserClick call
// LoadUserVolume and, for the caption, RestoreVolumeCaption
// (commands/TransportModes.h) with the value or -1.
#pragma once

#include <optional>

namespace storage::Database {
class ConfigStorage;
}

namespace commands {

// Clamped to [0, 1]; none when nothing is stored (or a negative value).
std::optional<double> LoadUserVolume(storage::Database::ConfigStorage& config);
// Clamps v to [0, 1]; 0 deletes the setting. False when the store failed.
bool SaveUserVolume(storage::Database::ConfigStorage& config, double v);

}  // namespace commands
