/*
 * Looks up value providers by name in a fixed-size table and forwards numbered operations to them.
 * A provider enters the table in its constructor, and the base operations all answer false until
 * overridden.
 */
#include "app/ornp/hdl_named_var.h"

#include "app/ornp/global_collection.h"
#include "core/cstl/strings.h"

namespace ornp {

namespace {
HDL_NAMED_VAR_COLLECTION* gCollection = nullptr;
}

HDL_NAMED_VAR::HDL_NAMED_VAR(const char* name, HDL_NAMED_VAR_COLLECTION* collection)
    : collection_(collection), name_(name) {
  // A refused provider forgets the collection, so its destructor skips the removal and the table
  // never deletes it.
  if (collection_ && !collection_->Add(this)) collection_ = nullptr;
}

HDL_NAMED_VAR::~HDL_NAMED_VAR() {
  // When the table itself is deleting this provider, its slot is already empty and the removal
  // finds nothing.
  if (collection_) collection_->Remove(this);
}

bool HDL_NAMED_VAR::Access1(void*, std::int32_t) { return false; }
bool HDL_NAMED_VAR::Access2(void*, std::int32_t) { return false; }
bool HDL_NAMED_VAR::Access3(void*, float) { return false; }
bool HDL_NAMED_VAR::Access4(void*, std::int32_t) { return false; }
bool HDL_NAMED_VAR::Access5(void*, std::int32_t) { return false; }
bool HDL_NAMED_VAR::Access6(void*, std::int32_t) { return false; }

HDL_NAMED_VAR* HDL_NAMED_VAR_COLLECTION::Find(const char* name) const {
  if (!name) return nullptr;
  for (std::int32_t i = 0; i < GetCount(); ++i) {
    HDL_NAMED_VAR* v = GetAt(i);
    // Slot order is not age order: if slot 0 is freed and refilled, the newcomer hides an older
    // provider of the same name in slot 1.
    if (v && v->GetName() && cstl::compareNoCase(v->GetName(), name) == 0) return v;
  }
  return nullptr;
}

#define ORNP_NAMED_ACCESS(op, type)                                                \
  bool HDL_NAMED_VAR_COLLECTION::op(const char* name, void* data, type value) {    \
    HDL_NAMED_VAR* v = Find(name);                                                 \
    return v && data && v->op(data, value);                                        \
  }
ORNP_NAMED_ACCESS(Access1, std::int32_t)
ORNP_NAMED_ACCESS(Access2, std::int32_t)
ORNP_NAMED_ACCESS(Access3, float)
ORNP_NAMED_ACCESS(Access4, std::int32_t)
ORNP_NAMED_ACCESS(Access5, std::int32_t)
ORNP_NAMED_ACCESS(Access6, std::int32_t)
#undef ORNP_NAMED_ACCESS

HDL_NAMED_VAR_COLLECTION* getNamedVarCollection() { return gCollection; }
// The capacity counts only when no table exists yet; a later call keeps the current one and still
// answers true.
bool createNamedVarCollection(std::int32_t capacity) { return detail::createGlobal(gCollection, capacity); }
void destroyNamedVarCollection() { detail::destroyGlobal(gCollection); }

}  // namespace ornp
