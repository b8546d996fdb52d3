/*
 * Keeps the user volume as one settings key: loading clamps what is stored, and saving folds the
 * value first and deletes the key for 0.
 */
#include "commands/UserVolume.h"

#include <algorithm>

#include "commands/TransportModes.h"
#include "storage/ConfigKeys.h"
#include "storage/ConfigStorage.h"

namespace commands {

using namespace storage;

std::optional<double> LoadUserVolume(Database::ConfigStorage& config) {
  const float v = config.GetFloat(config_keys::kUserVolume.name, config_keys::kUserVolume.def);
  // The negated test also rejects NaN, which fails every comparison.
  if (!(v >= 0.0f)) return std::nullopt;
  return std::clamp(double(v), 0.0, 1.0);
}

bool SaveUserVolume(Database::ConfigStorage& config, double v) {
  v = FoldUserVolume(v);
  if (v == 0.0) return config.Delete(config_keys::kUserVolume.name);
  return config.SetDouble(config_keys::kUserVolume.name, v);
}

}  // namespace commands
