/*
 * Keeps the pairs in one array at file scope, so all contexts fill and search the same table, and
 * destroying any of them empties it for the others. No lock is taken, so callers must keep threads
 * apart.
 */
#include "datacompile/image/create_context.h"
#include "datacompile/image/create_context_lookup.h"

#include "datacompile/report/report.h"

namespace datacompile {

namespace {

struct Pair {
  const void* data;
  void* runtime;
};

Pair gPairs[CreateContext::kCapacity];
std::uint32_t gCount = 0;

}  // namespace

// Resetting the count is enough, since searches stop at gCount.
CreateContext::~CreateContext() { gCount = 0; }

bool CreateContext::registerInstance(const void* data, void* runtime) {
  if (gCount >= kCapacity) {
    reportError("create context full: the object built for %p is not kept", data);
    return false;
  }
  // Duplicates are not looked for: a second pair for the same data is stored, but findInstance
  // still returns the older one.
  gPairs[gCount++] = Pair{data, runtime};
  return true;
}

void* CreateContext::findInstance(const void* data) const {
  for (std::uint32_t i = 0; i < gCount; ++i)
    if (gPairs[i].data == data) return gPairs[i].runtime;
  return nullptr;
}

bool knowsInstance(const CreateContext&, const void* runtime) {
  for (std::uint32_t i = 0; i < gCount; ++i)
    if (gPairs[i].runtime == runtime) return true;
  return false;
}

std::uint32_t CreateContext::instanceCount() { return gCount; }

}  // namespace datacompile
