#pragma once

#include <cstdint>

#include "game/vmrk/list_import.h"
#include "game/vmrk/volume.h"

namespace vmrk {

// A named trigger volume of a loaded list. The shape is the list's own copy,
// the name the text in the section.
struct VOLUME_DESCR {
  static constexpr std::uint32_t kPlaced = 1;

  r3dBVOL* volume;
  const char* name;
  std::uint32_t flags;
  // Displacement since placement, taken back at release.
  r3dV offset;

  r3dBVOL* GetVolume() const { return volume; }
  const char* GetName() const { return name; }
};

namespace detail {
// "VolMngCommon": placeholder, count, a word not read, the item array's offset;
// 32-byte items (shape offset, name offset, flags, 4 reserved, three offset
// floats, 4 reserved); 176-byte shapes and names anywhere in the section.
// "VolMng": placeholder, index, reference to the list, label flag, and with
// the flag a byte, a word, 8 bytes, a text and a byte.
struct VolumeKind {
  using Descr = VOLUME_DESCR;
  using Owned = r3dBVOL;
  static constexpr bool kOwnsCopies = true;
  static constexpr const char* kListName = "VolMngCommon";
  static constexpr const char* kPlaceName = "VolMng";
  static constexpr std::uint32_t kVersion = 0x20002;
  static constexpr std::uint64_t kItemSize = 32;
  static bool copyItem(const SectionBytes& in, const std::uint8_t* item, r3dBVOL* shape, VOLUME_DESCR* out);
  static bool skipLabel(SectionBytes& in);
  static void markPlaced(VOLUME_DESCR* item);
  static void unplace(VOLUME_DESCR* item);
  static void releasing(VOLUME_DESCR* items, std::int32_t count);
};
}  // namespace detail

class IMPORT_VOLUME_COMMON : public detail::ListImport<detail::VolumeKind> {};

class IMPORT_VOLUME_IMP : public detail::PlaceImport<detail::VolumeKind> {
 public:
  // Registers "ShowVolumeName", which nothing reads.
  IMPORT_VOLUME_IMP();
};

// The one volume importer behind its holder; every lookup answers 0 or null
// while it is absent.
class IMPORT_VOLUME {
 public:
  // Also installs the described records' volume lookup and the volume port.
  static bool create();
  static void destroy();
  static IMPORT_VOLUME_IMP* instance();

  static std::int32_t GetVolumeCount();
  static VOLUME_DESCR* GetVolume(std::int32_t index);
  // Exact, case-sensitive; the lowest index wins.
  static VOLUME_DESCR* GetVolumeByName(const char* name);
};

// Told of a list's items just before its release takes them away (the volume
// checker drops them from what its units are inside); null for none.
using VolumeListReleaseHook = void (*)(const VOLUME_DESCR* items, std::int32_t count);
void setVolumeListReleaseHook(VolumeListReleaseHook hook);

VOLUME_DESCR* findVolumeByShape(const r3dBVOL* shape);
// The item the referenced "VolMng" section placed, or null.
VOLUME_DESCR* resolveVolumeReference(sbf2::SBF_LOADER_FAST* loader, std::uint32_t reference);
r3dBVOL* resolveVolumeShapeReference(sbf2::SBF_LOADER_FAST* loader, std::uint32_t reference);

}  // namespace vmrk
