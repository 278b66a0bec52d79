/*
 * Hands a closing stream back to the system default pool.
 */
#include "fs/streams/file_stream.h"

#include "core/mem/allocation.h"

namespace fs {

void FILE_STREAM::destroySelf() { mem::deleteFromPool(this, mem::getSystemDefaultPool(), MEM_CALLER_ADDRESS()); }

}  // namespace fs
