#pragma once

#include <cstddef>
#include <cstdint>

#include "datamng/ext_pointer_data.h"
#include "core/mem/pool.h"

// The data-management layer: the common pool, the default allocator map and
// the global name table, and the synchronous load of one name.
namespace datamng {

inline constexpr const char kCommonPoolName[] = "sys-datamng-common";
inline constexpr std::size_t kGameCommonPoolSize = 0x500000;
inline constexpr std::uint32_t kGameTableNodes = 15000;

// Creates what does not exist yet: the common pool (inside the default pool),
// the default allocator map and the table. True when the table exists afterwards.
bool initialize(const char* rootFolder, std::uint32_t tableNodes, std::size_t commonPoolSize);
// Destroys the table. Every handle must be released before. The common pool
// stays until the process ends.
void shutdown();

// A new reference to the common pool: entries, names, loader items, provider
// blocks and header buffers live there.
mem::PoolRef getCommonPool();

// Binds a handle to the name and loads its file and references at once.
ExtPointerData loadNameSync(const char* name);

}  // namespace datamng
