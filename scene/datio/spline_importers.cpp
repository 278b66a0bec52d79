/*
 * Puts the splines of scene files to use where they lie: a record's stored key position is turned
 * into an address within the section's own memory, and neither record nor keys are copied. The
 * list importer makes one pointer table per loader, and the spline importer, which owns it, looks
 * that table up by loader to add each record. A file's list section therefore has to be imported
 * before its splines. The tables own only their pointer arrays; the records stay part of the
 * section data.
 */
#include "scene/datio/spline_importers.h"

#include <cstddef>
#include <cstring>

#include "core/mem/allocation.h"
#include "core/vel/trace.h"
#include "datacompile/block/block.h"
#include "scene/sbf_loader_fast.h"
#include "fs/streams/file_bin_reader.h"

namespace datio {

namespace {

IMPORT_SPLINE_IMP* gSplines = nullptr;

void freeItems(SplineList& list) {
  if (list.items) datacompile::freeBlock(list.items);
  list.items = nullptr;
}

template <typename T>
void deleteFromDefaultPool(T* object) {
  mem::deleteFromPool(object, mem::getSystemDefaultPool(), mem::ownCodeAddress());
}

// The record at position in the section, its keys turned into an address;
// null (and nothing changed) unless the record and count x key size bytes of
// keys lie inside the section at their alignment and the record's key size is
// its kind's.
curve::Curve* curveInSection(void* data, std::uint64_t size, std::uint32_t position) {
  // The size test stands before the subtraction, which would otherwise wrap for a section shorter
  // than one record.
  if (position % alignof(curve::Curve) != 0 || size < sizeof(curve::Curve) || position > size - sizeof(curve::Curve))
    return nullptr;
  auto* record = reinterpret_cast<curve::Curve*>(static_cast<std::uint8_t*>(data) + position);
  std::uint64_t keysAt = 0;
  static_assert(sizeof record->keys == sizeof keysAt);
  // Until import the field holds a 64-bit position, not a pointer, so its bytes are copied out as
  // an integer.
  std::memcpy(&keysAt, &record->keys, sizeof keysAt);
  // The product is taken in 64 bits, so a count of 0xFFFFFFFF cannot wrap round to a small size
  // that passes the test below.
  std::uint64_t keyBytes = std::uint64_t{record->keyCount} * curve::keySizeOf(record->kind);
  if (!curve::isKnownKind(record->kind) || record->keySize != curve::keySizeOf(record->kind)) return nullptr;
  // Comparing with the room left after keysAt, rather than adding the two, keeps a huge position
  // from overflowing the sum.
  if (keysAt % alignof(float) != 0 || keysAt > size || keyBytes > size - keysAt) return nullptr;
  record->keys = static_cast<std::uint8_t*>(data) + keysAt;
  return record;
}

bool readWord(fs::FILE_BIN_READER* reader, std::uint32_t* out) { return reader->ReadDWord(out) == sizeof *out; }

}  // namespace

IMPORT_SPLINE_COMMON::IMPORT_SPLINE_COMMON() : HDL_IMPORT("SplineCommon") {}

IMPORT_SPLINE_COMMON::~IMPORT_SPLINE_COMMON() {
  for (int i = 0; i < count_; ++i) freeItems(lists_[i]);
}

bool IMPORT_SPLINE_COMMON::OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t, void*,
                                        fs::FILE_BIN_READER* reader, std::uint32_t, sbf2::DEBUG_INFO*) {
  std::uint32_t capacity = 0, unused = 0;
  if (!readWord(reader, &capacity) || !readWord(reader, &unused)) {
    vel::tracef("Spline list section too short");
    return false;
  }
  if (count_ == kMaxSplineLists) {
    vel::tracef("Too many spline lists (%d files hold one)", kMaxSplineLists);
    return false;
  }
  SplineList list;
  list.capacity = static_cast<std::int32_t>(capacity);
  list.key = loader;
  // A capacity word of 0x80000000 or more is negative here and counts as 0: no array is made, and
  // used < capacity then keeps records out.
  if (list.capacity > 0) {
    list.items = static_cast<curve::Curve**>(
        datacompile::allocZeroed(static_cast<std::size_t>(list.capacity), sizeof(curve::Curve*)));
    if (!list.items) {
      vel::tracef("Not enough memory to load spline list");
      return false;
    }
  }
  lists_[count_++] = list;
  return true;
}

void IMPORT_SPLINE_COMMON::OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t, void*, fs::FILE_BIN_READER*,
                                     std::uint32_t) {
  for (int i = 0; i < count_; ++i) {
    if (lists_[i].key != loader) continue;
    freeItems(lists_[i]);
    // Closing the gap keeps the lists in order but moves them, so a pointer from listOf does not
    // outlast a release. The vacated last slot is cleared because its array now belongs to the
    // slot before it.
    for (int j = i + 1; j < count_; ++j) lists_[j - 1] = lists_[j];
    lists_[--count_] = SplineList{};
    return;
  }
}

SplineList* IMPORT_SPLINE_COMMON::listOf(const sbf2::SBF_LOADER_FAST* loader) {
  for (int i = 0; i < count_; ++i)
    if (lists_[i].key == loader) return &lists_[i];
  return nullptr;
}

IMPORT_SPLINE_IMP::IMPORT_SPLINE_IMP() : HDL_IMPORT("Spline") {
  lists_ = new (MEM_NEW_IN(mem::getSystemDefaultPool())) IMPORT_SPLINE_COMMON();
}

IMPORT_SPLINE_IMP::~IMPORT_SPLINE_IMP() { deleteFromDefaultPool(lists_); }

bool IMPORT_SPLINE_IMP::OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data,
                                     fs::FILE_BIN_READER* reader, std::uint32_t, sbf2::DEBUG_INFO*) {
  if (version != kSplineVersion) {
    vel::tracef("Bad spline version");
    return false;
  }
  std::uint32_t position = 0;
  if (!readWord(reader, &position)) {
    vel::tracef("Bad spline section");
    return false;
  }
  // A section without a spline succeeds before any list is looked up, so it needs no list and
  // takes no place in one.
  if (position == 0) return true;
  curve::Curve* record = curveInSection(data, reader->GetFileSize(), position);
  if (!record) {
    vel::tracef("Bad spline record at %u", position);
    return false;
  }
  SplineList* list = lists_->listOf(loader);
  if (!list) return false;
  // A full list is no failure: with capacity 1, a second spline is still imported and findSpline
  // reaches it, but it is not listed.
  if (list->used < list->capacity) list->items[list->used++] = record;
  // The name is not kept; reading it and aligning moves the reader to the end of the padded name.
  char name[kMaxSplineName];
  reader->ReadString(name, kMaxSplineName, '\0');
  reader->Align(16);
  return true;
}

void IMPORT_SPLINE_IMP::OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t, void* data,
                                  fs::FILE_BIN_READER* reader, std::uint32_t) {
  std::uint32_t position = 0;
  if (!readWord(reader, &position) || position == 0) return;
  SplineList* list = lists_->listOf(loader);
  if (!list) return;
  // The address is only compared with the listed ones, not read through, so a position that import
  // refused simply finds no match.
  auto* record = reinterpret_cast<curve::Curve*>(static_cast<std::uint8_t*>(data) + position);
  for (std::int32_t i = 0; i < list->used; ++i) {
    if (list->items[i] != record) continue;
    // The last record fills the gap, so the order of the list can change on release.
    list->items[i] = list->items[--list->used];
    list->items[list->used] = nullptr;
    return;
  }
}

bool createSplineImporters() {
  if (gSplines) return true;
  gSplines = new (MEM_NEW_IN(mem::getSystemDefaultPool())) IMPORT_SPLINE_IMP();
  if (gSplines && gSplines->lists()) return true;
  // Without its list importer the spline importer is of no use; taking it down again lets a later
  // call start afresh.
  destroySplineImporters();
  return false;
}

void destroySplineImporters() {
  deleteFromDefaultPool(gSplines);
  gSplines = nullptr;
}

IMPORT_SPLINE_IMP* splineImporter() { return gSplines; }

// Goes from the reference straight to the section's data and not through the lists, so splines
// that found no place in a list are found too. The keys are usable because import has already
// turned their position into an address.
curve::Curve* findSpline(sbf2::SBF_LOADER_FAST* loader, std::uint32_t reference) {
  void* data = nullptr;
  std::uint32_t size = 0;
  if (!loader || !loader->resolveReference(reference, &data, &size, 0)) return nullptr;
  std::uint32_t offset = 0;
  if (size < sizeof offset) return nullptr;
  std::memcpy(&offset, data, sizeof offset);
  if (offset == 0 || offset % alignof(curve::Curve) != 0 || size < sizeof(curve::Curve) ||
      offset > size - sizeof(curve::Curve))
    return nullptr;
  return reinterpret_cast<curve::Curve*>(static_cast<std::uint8_t*>(data) + offset);
}

}  // namespace datio
