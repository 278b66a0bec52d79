#include "online/np/tus/tus_request.h"

namespace np::tus {

// The pool outlives the delete: the request's own reference goes with it.
void TusRequest::deleteThis() {
  mem::PoolRef pool = pool_;
  mem::deleteFromPool(this, pool, mem::ownCodeAddress());
}

}  // namespace np::tus
