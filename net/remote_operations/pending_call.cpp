/*
 * Gives a call's record back to the pool passed in, which must be the one it was allocated from.
 */
#include "net/remote_operations/pending_call.h"

#include "core/mem/allocation.h"

namespace remop {

void PendingCall::destroy(PendingCall* call, const mem::PoolRef& pool) {
  mem::deleteFromPool(call, pool, MEM_CALLER_ADDRESS());
}

}  // namespace remop
