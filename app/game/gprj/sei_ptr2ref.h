#pragma once

#include <cstdint>

#include "scene/records/ptr2ref_user.h"
#include "scene/records/user.h"

namespace gprj {

// What the game world's marker or volume system gives for a section
// reference: the object stored for it, or null. While no system has installed
// one, no manager exists and every reference resolves to 0.
using WorldReferenceLookup = void* (*)(sbf2::SBF_LOADER_FAST* loader, std::uint32_t reference, std::uint32_t tag);
void setMarkerLookup(WorldReferenceLookup lookup);
void setVolumeLookup(WorldReferenceLookup lookup);

// A reference to a marker: the field gets the pointer in the first word of the
// referenced section's data.
class SEI_R3DMATR_PTR2REF : public sei::PTR2REF_BEGIN_USER {
 public:
  const char* name() const override { return "Marker"; }
  bool resolve(void* field, std::uint32_t tag) override;
};

// A reference to a volume, one step further than a marker.
class SEI_R3DBVOL_PTR2REF : public sei::PTR2REF_BEGIN_USER {
 public:
  const char* name() const override { return "VolMng"; }
  bool resolve(void* field, std::uint32_t tag) override;
};

// The descriptors' calls for marker and volume reference fields, with a
// temporary resolver of kind R.
template <typename R>
bool visitReference(sei::USER* user, const char* name, void* field) {
  R resolver;
  return user->visitReference(&resolver, name, field);
}
template <typename R>
bool visitReferenceElement(sei::USER* user, int index, void* field) {
  R resolver;
  return user->visitReferenceElement(&resolver, index, field);
}
template <typename R>
bool visitOptionalReference(sei::USER* user, int value, void* field) {
  R resolver;
  return user->visitOptionalReference(&resolver, value, field);
}
template <typename R>
bool visitOptionalReferenceElement(sei::USER* user, int value, void* field) {
  R resolver;
  return user->visitOptionalReferenceElement(&resolver, value, field);
}

}  // namespace gprj
