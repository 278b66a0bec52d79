/*
 * Builds one pool in static storage on first use; no destructor runs for it at exit.
 */
#include "datamng/do_nothing_pool.h"

#include <new>

namespace datamng {

const char DoNothingPool::kClassName[] = "datamng::DoNothingPool";

DoNothingPool::DoNothingPool() : Pool("Pool that does nothing") {}

mem::Pool* getDoNothingPool() {
  alignas(DoNothingPool) static unsigned char storage[sizeof(DoNothingPool)];
  static mem::Pool* const pool = [] {
    mem::Pool* p = new (storage) DoNothingPool();
    // This extra reference keeps the count above zero when all others are gone.
    p->addRef();  // the process's own, never released
    return p;
  }();
  return pool;
}

}  // namespace datamng
