#pragma once

#include <cstddef>

#include "core/mem/memory_options.h"
#include "core/mem/pool.h"

// Every named pool is built here: the pool, its optional lock, the debug and
// monitor wrappers the command line asks for and the holder that returns
// everything with one release, laid out in one block. Each factory returns the
// outermost pool built, or a null reference.
namespace mem {

// The buffer of a debugged buffer pool: the requested size times a factor that
// falls from 2 (up to 4 KiB) to 1.1 (above 100 KiB), truncated.
std::size_t debuggedBufferSize(std::size_t size);

PoolRef createBufferPool(const char* name, std::size_t size, const PoolRef& host, bool locked);
PoolRef createBufferPoolInBuffer(const char* name, void* buffer, std::size_t size, bool locked);
PoolRef createBufferPoolForBuffer(const char* name, const PoolRef& host, void* buffer, std::size_t size, bool locked);
PoolRef wrapPool(const char* name, const PoolRef& pool);
PoolRef wrapPoolFromHost(const char* name, const PoolRef& pool, const PoolRef& host);
PoolRef createFixedSizePool(const char* name, void* buffer, std::size_t size, std::size_t blockSize);
PoolRef createFixedSizePoolFromHost(const char* name, std::size_t count, std::size_t blockSize, const PoolRef& host);

// The system default pool "sys-veldefault": the static start creates it, or
// the first allocation if one comes earlier; creating it again does nothing.
// The static exit releases it, which prints the exit leak report (once) but
// keeps the pool: the C library and the C++ runtime free blocks after that.
void createSystemDefaultPool();
void releaseSystemDefaultPool();

namespace detail {

// The factories with their memory options read through `args` and the code
// address their host allocations carry.
PoolRef createBufferPool(const char* name, std::size_t size, const PoolRef& host, bool locked, ArgReader args,
                         CodeAddress caller);
PoolRef createBufferPoolInBuffer(const char* name, void* buffer, std::size_t size, bool locked, ArgReader args);
PoolRef createBufferPoolForBuffer(const char* name, const PoolRef& host, void* buffer, std::size_t size, bool locked,
                                  ArgReader args, CodeAddress caller);
PoolRef wrapPoolFromHost(const char* name, const PoolRef& pool, const PoolRef& host, ArgReader args);
PoolRef createFixedSizePool(const char* name, void* buffer, std::size_t size, std::size_t blockSize, ArgReader args);
PoolRef createFixedSizePoolFromHost(const char* name, std::size_t count, std::size_t blockSize, const PoolRef& host,
                                    ArgReader args, CodeAddress caller);

// Prints the exit leak report of the chain that starts at `pool`: with other
// references still held, a banner and every pool of the chain; otherwise what
// its debug pools would print when destroyed.
void reportExitLeaks(Pool* pool);

}  // namespace detail
}  // namespace mem
