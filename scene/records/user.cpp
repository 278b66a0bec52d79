#include "scene/records/user.h"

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

bool IMPORT_USER::resolveOptional(PTR2REF_USER* resolver, void* field) {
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
