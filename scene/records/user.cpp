/*
 * Resolves the reference fields of one imported record in place and checks that its texts and name
 * lists stay inside their fields. Mandatory references, texts and lists share error_: the first
 * failure is traced and sets it, and from then on these methods return false without touching
 * their fields. Optional references obey error_ but never set it.
 */
#include "scene/records/user.h"

#include <cstdint>
#include <cstring>

#include "core/vel/trace.h"
#include "scene/records/descr.h"
#include "scene/records/ptr2ref_user.h"

namespace sei {

bool IMPORT_USER::visitReference(PTR2REF_USER* resolver, const char* name, void* field) {
  if (error_) return false;
  if (resolver->resolve(field, tag_)) return true;
  vel::tracef(">%s: cannot decode '%s' named '%s' reference (try to reexport scene)", descriptor_->name(),
              resolver->name(), name);
  error_ = 1;
  return false;
}

bool IMPORT_USER::visitReferenceElement(PTR2REF_USER* resolver, int index, void* field) {
  if (error_) return false;
  if (resolver->resolve(field, tag_)) return true;
  vel::tracef(">%s: cannot decode '%s'[%d] reference (try to reexport scene)", descriptor_->name(), resolver->name(),
              index);
  error_ = 1;
  return false;
}

namespace {

bool terminated(const char* text, int capacity) {
  return capacity > 0 && std::memchr(text, 0, static_cast<std::size_t>(capacity)) != nullptr;
}

}  // namespace

bool IMPORT_USER::visitText(const char* name, void* field, int capacity, int count) {
  if (error_) return false;
  const char* text = static_cast<const char*>(field);
  // A count of -1 still checks one text, while 0 checks none and succeeds.
  for (int i = 0; i < (count < 0 ? 1 : count); ++i, text += capacity) {
    if (terminated(text, capacity)) continue;
    vel::tracef(">%s: the text '%s' does not end in its %d bytes", descriptor_->name(), name, capacity);
    error_ = 1;
    return false;
  }
  return true;
}

bool IMPORT_USER::visitNameList(const char* name, void* field, int capacity, int, int limit, void* count) {
  if (error_) return false;
  std::int32_t n = 0;
  std::memcpy(&n, count, sizeof n);
  // The range is checked before visitText sees the count, so a stored -1 is refused here and not
  // taken there as a single value.
  if (n < 0 || n > limit) {
    vel::tracef(">%s: the list '%s' counts %d names of at most %d", descriptor_->name(), name, n, limit);
    error_ = 1;
    return false;
  }
  return visitText(name, field, capacity, n);
}

bool IMPORT_USER::resolveOptional(PTR2REF_USER* resolver, void* field) {
  // An empty optional reference gives false just as an unresolved one does, and neither is
  // reported.
  if (error_ || referenceIn(field) == 0) return false;
  return resolver->resolve(field, tag_);
}

bool IMPORT_USER::visitOptionalReference(PTR2REF_USER* resolver, int, void* field) {
  return resolveOptional(resolver, field);
}

bool IMPORT_USER::visitOptionalReferenceElement(PTR2REF_USER* resolver, int, void* field) {
  return resolveOptional(resolver, field);
}

}  // namespace sei
