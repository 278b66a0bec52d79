/*
 * Copies item lists out of scene sections into native records and ties placing sections to single
 * items of those lists. ListImport parses a list section into a slot keyed by its loader;
 * PlaceImport resolves the list its own section refers to, finds that slot, marks the indexed item
 * and notes it in the list importer's side table, where later lookups find it by loader and
 * section address. A list must be imported before its placements, and releasing it also drops
 * their table entries, so no entry outlives the records it points into.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "scene/hdl_import.h"
#include "scene/sbf_loader_fast.h"
#include "fs/streams/file_bin_reader.h"
#include "game/vmrk/section_bytes.h"

namespace vmrk::detail {

// A list section's items copied into native records the slot owns, with
// whatever else a kind copies beside them (the volume shapes).
template <typename Kind>
struct ListSlot {
  // Null marks the slot as free.
  sbf2::SBF_LOADER_FAST* loader = nullptr;
  std::int32_t count = 0;
  // Points into records; moving the slot moves the vector's buffer with it, so the address stays
  // valid.
  typename Kind::Descr* items = nullptr;
  // Kept for comparison as a key and not read through.
  const void* section = nullptr;
  std::vector<typename Kind::Descr> records;
  std::vector<typename Kind::Owned> owned;
};

// The list importer of a kind: 10 slots, one list per scene file. The file's
// placeholders stay untouched; a side table keyed by (loader, section bytes)
// stands for them.
template <typename Kind>
class ListImport : public sbf2::HDL_IMPORT {
 public:
  using Descr = typename Kind::Descr;
  using Slot = ListSlot<Kind>;
  static constexpr int kSlots = 10;
  static constexpr const char* kTypeName = Kind::kListName;
  static constexpr std::uint32_t kVersion = Kind::kVersion;

  ListImport() : HDL_IMPORT(Kind::kListName) {}
  // Runs while the slots' records still exist, so Kind::releasing can look at the items it is told
  // about.
  ~ListImport() override {
    for (Slot& s : slots_)
      if (s.loader) Kind::releasing(s.items, s.count);
  }

  // Everything is parsed into a local slot and moved into the table at the end, so a refused
  // section changes nothing.
  bool OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                    std::uint32_t, sbf2::DEBUG_INFO*) override {
    if (version != Kind::kVersion || !data || !reader) return false;
    // One list per loader, which lets OnRelease find its slot by loader alone. A null loader
    // equals a free slot's and is refused as well.
    for (const Slot& s : slots_)
      if (s.loader == loader) return false;
    Slot* free = nullptr;
    for (Slot& s : slots_)
      if (!s.loader) {
        free = &s;
        break;
      }
    if (!free) return false;
    SectionBytes in{static_cast<const std::uint8_t*>(data), reader->GetFileSize(), reader->Tell()};
    std::int32_t count;
    std::uint32_t unused, offset;
    if (!in.skip(4) || !in.read(&count) || !in.read(&unused) || !in.read(&offset)) return false;
    // The sum is done in 64 bits because count comes from the file: 0x08000000 items of 96 bytes
    // are 0x300000000 bytes, whose low 32 bits are 0 and would pass. A count of 0 is accepted and
    // still takes a slot.
    if (count < 0 || std::uint64_t{offset} + std::uint64_t(count) * Kind::kItemSize > in.size) return false;
    Slot filled;
    // Sized once before the loop, so addresses handed to copyItem stay put.
    filled.records.resize(static_cast<std::size_t>(count));
    filled.owned.resize(Kind::kOwnsCopies ? static_cast<std::size_t>(count) : 0);
    for (std::int32_t k = 0; k < count; ++k) {
      const std::uint8_t* item = in.bytes + offset + std::uint64_t(k) * Kind::kItemSize;
      typename Kind::Owned* copy = Kind::kOwnsCopies ? &filled.owned[static_cast<std::size_t>(k)] : nullptr;
      if (!Kind::copyItem(in, item, copy, &filled.records[static_cast<std::size_t>(k)])) return false;
    }
    filled.loader = loader;
    filled.count = count;
    filled.items = filled.records.data();
    filled.section = data;
    *free = std::move(filled);
    return true;
  }

  // The table sweep needs the slot's item range, so the slot is reset last.
  void OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t, void*, fs::FILE_BIN_READER*, std::uint32_t) override {
    for (Slot& s : slots_) {
      if (s.loader != loader) continue;
      // Whoever keeps these items' addresses forgets them before they go.
      Kind::releasing(s.items, s.count);
      // Placements of these items can no longer be released into them.
      for (auto it = placed_.begin(); it != placed_.end();)
        it = it->second >= s.items && it->second < s.items + s.count ? placed_.erase(it) : std::next(it);
      s = Slot{};
      return;
    }
  }

  // The slot filled from these section bytes, or null.
  Slot* slotOf(sbf2::SBF_LOADER_FAST* loader, const void* section) {
    for (Slot& s : slots_)
      if (s.loader && s.loader == loader && s.section == section) return &s;
    return nullptr;
  }
  const Slot& slot(int index) const { return slots_[index]; }

  std::int32_t count() const {
    std::int32_t total = 0;
    for (const Slot& s : slots_) total += s.count;
    return total;
  }
  // Indexes run across the slots in order: with counts 3 and 5, index 4 becomes 1 in the second
  // slot. Releasing a list shifts the indexes behind it.
  Descr* at(std::int32_t index) {
    if (index < 0) return nullptr;
    for (Slot& s : slots_) {
      if (index < s.count) return &s.items[index];
      index -= s.count;
    }
    return nullptr;
  }
  Descr* byName(const char* name) {
    if (!name) return nullptr;
    for (Slot& s : slots_)
      for (std::int32_t k = 0; k < s.count; ++k)
        if (std::strcmp(s.items[k].name, name) == 0) return &s.items[k];
    return nullptr;
  }
  // Compares addresses without reading the item, so a stale or foreign pointer may be asked about.
  bool holds(const Descr* item) const {
    for (const Slot& s : slots_)
      if (item && item >= s.items && item < s.items + s.count) return true;
    return false;
  }

  // The placements' side of the table: a placing section's bytes to its item.
  void place(sbf2::SBF_LOADER_FAST* loader, const void* section, Descr* item) { placed_[{loader, section}] = item; }
  Descr* placedAt(sbf2::SBF_LOADER_FAST* loader, const void* section) const {
    auto it = placed_.find({loader, section});
    return it == placed_.end() ? nullptr : it->second;
  }
  Descr* unplace(sbf2::SBF_LOADER_FAST* loader, const void* section) {
    auto it = placed_.find({loader, section});
    if (it == placed_.end()) return nullptr;
    Descr* item = it->second;
    placed_.erase(it);
    return item;
  }

 private:
  Slot slots_[kSlots];
  std::map<std::pair<const sbf2::SBF_LOADER_FAST*, const void*>, Descr*> placed_;
};

// The placing importer of a kind, owning its list importer.
template <typename Kind>
class PlaceImport : public sbf2::HDL_IMPORT {
 public:
  using Descr = typename Kind::Descr;
  static constexpr const char* kTypeName = Kind::kPlaceName;
  static constexpr std::uint32_t kVersion = Kind::kVersion;
  // Where a placing section holds its list section's reference.
  static constexpr std::uint32_t kListReferenceAt = 8;

  PlaceImport() : HDL_IMPORT(Kind::kPlaceName) {}

  // The item is marked only after every check, the label's extent included, so a refused placement
  // leaves it alone.
  bool OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                    std::uint32_t, sbf2::DEBUG_INFO*) override {
    if (version != Kind::kVersion || !data || !reader || !loader) return false;
    SectionBytes in{static_cast<const std::uint8_t*>(data), reader->GetFileSize(), reader->Tell()};
    std::uint32_t index, reference;
    std::uint8_t labelled;
    if (!in.skip(4) || !in.read(&index) || !in.read(&reference)) return false;
    void* list = nullptr;
    std::uint32_t listSize = 0;
    if (!loader->resolveReference(reference, &list, &listSize, 0)) return false;
    typename ListImport<Kind>::Slot* slot = common.slotOf(loader, list);
    // An index of 0xFFFFFFFF stays huge in the unsigned comparison and is refused.
    if (!slot || index >= static_cast<std::uint32_t>(slot->count)) return false;
    if (!in.read(&labelled) || (labelled && !Kind::skipLabel(in))) return false;
    Descr* item = &slot->items[index];
    Kind::markPlaced(item);
    common.place(loader, data, item);
    return true;
  }

  void OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t, void* data, fs::FILE_BIN_READER*,
                 std::uint32_t) override {
    // Null when the list went first; its items are gone and must not be touched.
    if (Descr* item = common.unplace(loader, data)) Kind::unplace(item);
  }

  // The item a placing section's reference stands for, or null.
  Descr* resolve(sbf2::SBF_LOADER_FAST* loader, std::uint32_t reference, std::uint32_t tag) {
    void* section = nullptr;
    std::uint32_t size = 0;
    if (!loader || !loader->resolveReference(reference, &section, &size, tag)) return nullptr;
    return common.placedAt(loader, section);
  }

  ListImport<Kind> common;
};

}  // namespace vmrk::detail
