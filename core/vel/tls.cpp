/*
 * Maps each index onto one POSIX thread key and folds the pthread error codes into a bool or
 * kTlsOutOfIndexes.
 */
#include "core/vel/tls.h"

#include <pthread.h>

namespace vel {

std::uint32_t tlsAlloc() {
  pthread_key_t key;
  // No destructor goes with the key, so a value still stored when its thread ends is not released
  // here.
  if (pthread_key_create(&key, nullptr) != 0) return kTlsOutOfIndexes;
  return static_cast<std::uint32_t>(key);
}

bool tlsFree(std::uint32_t index) { return pthread_key_delete(static_cast<pthread_key_t>(index)) == 0; }

void* tlsGetValue(std::uint32_t index) { return pthread_getspecific(static_cast<pthread_key_t>(index)); }

bool tlsSetValue(std::uint32_t index, void* value) {
  return pthread_setspecific(static_cast<pthread_key_t>(index), value) == 0;
}

}  // namespace vel
