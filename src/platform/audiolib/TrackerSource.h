// Tracker modules rendered by libopenmpt.
#pragma once

#include <memory>
#include <string>

#include "platform/audiolib/Source.h"

namespace audiolib::detail {

// Files above this size are refused unread: no module comes near it, and
// reading a large video whole would exhaust memory.
constexpr uint64_t kMaxModuleBytes = 256ull * 1024 * 1024;

// Opens the file at path (bytes), probes its header first and loads it only
// when libopenmpt recognises a module format we map to a channel type.
std::unique_ptr<Source> OpenTrackerSource(const std::string& path, uint64_t offset, uint64_t length,
                                          uint32_t flags, uint32_t rate, int* error);

}  // namespace audiolib::detail
