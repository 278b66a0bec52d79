/*
 * Frees a reader through a pool reference copied out before its session goes.
 */
#include "net/remote_operations/session_reply_reader.h"

#include "core/mem/allocation.h"

namespace remop {

void SessionReplyReader::release() {
  mem::PoolRef pool = session_->pool();
  session_.reset();
  mem::deleteFromPool(this, pool, MEM_CALLER_ADDRESS());
}

}  // namespace remop
