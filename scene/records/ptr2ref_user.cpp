/*
 * Keeps one shared import context and rewrites reference fields in place through its loader. A
 * field resolves only between opening and closing the context; outside it the loader is null and
 * nothing is found.
 */
#include "scene/records/ptr2ref_user.h"

#include <cassert>
#include <cstring>

#include "scene/sbf_loader_fast.h"

namespace sei {

namespace {
ImportContext gContext;
}

ImportContext currentImportContext() { return gContext; }

namespace detail {
void openImportContext(sbf2::SBF_LOADER_FAST* loader, std::uint32_t tag) {
  // A non-zero tag alone also counts as open.
  assert(!gContext.loader && gContext.tag == 0 && "described-record imports do not nest");
  gContext = ImportContext{loader, tag};
}
void closeImportContext() { gContext = ImportContext{}; }
}  // namespace detail

std::uint32_t referenceIn(const void* field) {
  // The copy takes the field's first four bytes, which are its low half on a little-endian target.
  std::uint32_t reference = 0;
  std::memcpy(&reference, field, sizeof reference);
  return reference;
}

void storePointer(void* field, void* pointer) { std::memcpy(field, &pointer, sizeof pointer); }

bool PTR2REF_BEGIN_USER::resolve(void* field, std::uint32_t tag) {
  std::uint32_t reference = referenceIn(field);
  // Returns before the store, so a zero reference leaves the field untouched.
  if (reference == 0) return false;
  void* data = nullptr;
  std::uint32_t size = 0;
  sbf2::SBF_LOADER_FAST* loader = gContext.loader;
  bool found = loader && loader->resolveReference(reference, &data, &size, tag);
  storePointer(field, found ? data : nullptr);
  return found;
}

bool resolveReferenceObject(void* field, std::uint32_t) {
  std::uint32_t reference = referenceIn(field);
  void* object = reference && gContext.loader ? gContext.loader->getReferenceObject(reference) : nullptr;
  storePointer(field, object);
  return object != nullptr;
}

}  // namespace sei
