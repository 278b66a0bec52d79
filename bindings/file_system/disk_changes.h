#pragma once

#include <cstdint>

// Where scripts may change a disk: only below the configuration folder, where
// the game keeps its settings and saves. Reads stay open on every drive.
namespace bindings::files {

// Whether the path, once normalised, lies strictly below the configuration
// folder; false without a configuration service, folder or file system.
bool mayChangeDisk(const char* path);

// Whether an open with these values writes, creates, truncates or deletes.
bool openChangesDisk(std::uint32_t access, std::uint32_t flags);

}  // namespace bindings::files
