#pragma once

#include <cstddef>
#include <cstdint>

#include "game/vmrk/list_import.h"
#include "math/r3d/records.h"

namespace vmrk {

// A named placement of a loaded list. The matrix comes first: the record's
// address is the matrix's.
struct MARKER_DESCR {
  r3dMATR matrix;
  const char* name;
  std::int32_t gameType;
  // 1 while a "Marker" section places it.
  std::int32_t placed;
  // Displacement of the position since placement, taken back at release.
  r3dV offset;

  r3dMATR* GetMatr() { return &matrix; }
  const char* GetName() const { return name; }
  std::int32_t GetGameType() const { return gameType; }
};
static_assert(offsetof(MARKER_DESCR, matrix) == 0);

namespace detail {
struct Empty {};
// "MarkerCommon": placeholder, count, a word not read, the item array's
// offset; 96-byte items (matrix, name offset, type key, placed, 4 reserved,
// three offset floats, 4 reserved). "Marker": placeholder, index, reference
// to the list, label flag, and with the flag a byte, a word, a float and a text.
struct MarkerKind {
  using Descr = MARKER_DESCR;
  using Owned = Empty;
  static constexpr bool kOwnsCopies = false;
  static constexpr const char* kListName = "MarkerCommon";
  static constexpr const char* kPlaceName = "Marker";
  static constexpr std::uint32_t kVersion = 0x20003;
  static constexpr std::uint64_t kItemSize = 96;
  static bool copyItem(const SectionBytes& in, const std::uint8_t* item, Empty*, MARKER_DESCR* out);
  static bool skipLabel(SectionBytes& in);
  static void markPlaced(MARKER_DESCR* item);
  static void unplace(MARKER_DESCR* item);
  static void releasing(MARKER_DESCR*, std::int32_t) {}
};
}  // namespace detail

class IMPORT_MARKER_COMMON : public detail::ListImport<detail::MarkerKind> {};

class IMPORT_MARKER_IMP : public detail::PlaceImport<detail::MarkerKind> {
 public:
  // Registers "ShowMarkerName", which nothing reads.
  IMPORT_MARKER_IMP();
};

// The one marker importer behind its holder; every lookup answers 0 or null
// while it is absent.
class IMPORT_MARKER {
 public:
  // Also installs the described records' marker lookup.
  static bool create();
  static void destroy();
  static IMPORT_MARKER_IMP* instance();

  static std::int32_t GetMarkerCount();
  static MARKER_DESCR* GetMarker(std::int32_t index);
  // Exact, case-sensitive; the lowest index wins.
  static MARKER_DESCR* GetMarkerByName(const char* name);
};

bool hasMarker(const char* name);
// The same pointer when it is one of the loaded markers, else null.
MARKER_DESCR* findMarker(const MARKER_DESCR* marker);
// The marker the referenced "Marker" section placed, or null.
MARKER_DESCR* resolveMarkerReference(sbf2::SBF_LOADER_FAST* loader, std::uint32_t reference);

}  // namespace vmrk
