/*
 * Copies a graph of live objects into one relocatable image whose pointers are stored as offsets
 * from their own position. Regions of memory are first collected from the roots by following
 * pointers, then merged where they overlap, then placed in blocks by type; emit writes the header,
 * the block table and the objects in that order. Each step needs the results of the one before,
 * and resolve works only once offsets are placed. The first failure sets failed_, which stops the
 * later steps. ImageWriter wraps this for a plain image, one followed by its root offset, and one
 * inside a stream.
 */
#include "tools/image_writer/image_writer.h"

#include <algorithm>

#include "datacompile/image/image_format.h"
#include "datacompile/report/report.h"

namespace datacompile {

namespace detail {

namespace {

// Rounds up to the next power: 16 gives 4, and both 0 and 1 give 0.
std::uint32_t log2Of(std::uint64_t power) {
  std::uint32_t n = 0;
  while ((1ull << n) < power) ++n;
  return n;
}

}  // namespace

bool WriterCore::fail(const char* format, const void* at, const char* name) {
  // Only the first failure is reported, as later ones tend to follow from it. The formats take the
  // name before the address, the reverse of the parameter order here.
  if (!failed_) reportError(format, name, at);
  failed_ = true;
  return false;
}

const TypeLayout& WriterCore::layoutOf(const WriterType* type) {
  auto it = layouts_.find(type);
  if (it == layouts_.end()) it = layouts_.emplace(type, type->layout(layout_)).first;
  return it->second;
}

void WriterCore::addRoots(const void* objects, std::uint64_t count, const WriterType* type) {
  // A null pointer or a count of zero adds nothing and is no error.
  if (objects && count) addRegion(static_cast<const std::byte*>(objects), count, type, 0);
}

void WriterCore::notePointer(const void* target, std::uint64_t count, const WriterType* type, std::uint64_t reserve) {
  addRegion(static_cast<const std::byte*>(target), count, type, reserve);
}

bool WriterCore::addRegion(const std::byte* start, std::uint64_t count, const WriterType* type, std::uint64_t reserve) {
  if (failed_) return false;
  // The index stored is the one the region gets from the push_back below; putCounted relies on it.
  // When a check in between fails, the entry points to no region, but failed_ then keeps the image
  // from being written.
  if (!seen_.emplace(std::make_tuple(start, type, count, reserve), regions_.size()).second) return true;
  if (isNativeLayout(layout_) && !type->nativeOk)
    return fail("image writer: the field list of %s does not match its layout (%p)", start, type->name);
  if (!layoutOf(type).valid) return fail("image writer: %s has fields the layout's platform lacks (%p)", start, type->name);
  regions_.push_back(Region{start, count, type, reserve});
  return true;
}

// Breadth first, so that long chains of pointers need no deep stack.
bool WriterCore::collect() {
  for (; collected_ < regions_.size() && !failed_; ++collected_) {
    // r is a copy because collecting may append to regions_ and move its elements. The loop reads
    // the size anew each round, so regions found on the way are visited too.
    const Region r = regions_[collected_];
    for (std::uint64_t i = 0; i < r.count && !failed_; ++i) r.type->collect(*this, r.start + i * r.type->nativeSize);
  }
  return !failed_;
}

// Regions inside another become parts of it; overlapping arrays of one type
// join; anything else that overlaps cannot be written.
bool WriterCore::merge() {
  std::vector<std::size_t> order(regions_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const Region& x = regions_[a];
    const Region& y = regions_[b];
    // At equal starts the longer region comes first, so a container is met before what lies inside
    // it.
    if (x.start != y.start) return x.start < y.start;
    return x.nativeEnd() > y.nativeEnd();
  });
  tops_.clear();
  for (Region& r : regions_) r.top = -1;
  for (std::size_t i : order) {
    Region& r = regions_[i];
    if (!tops_.empty()) {
      // Tops are disjoint and sorted by address, so comparing with the last one is enough.
      Region& top = regions_[tops_.back()];
      if (reinterpret_cast<std::uintptr_t>(r.start) < top.nativeEnd()) {
        r.top = static_cast<std::int64_t>(tops_.back());
        // Reserved room is set aside for one array alone, so such a region may neither contain
        // another nor lie in one.
        if (r.reserve || top.reserve)
          return fail("image writer: the room of an array of %s at %p overlaps other objects", r.start, r.type->name);
        if (r.nativeEnd() <= top.nativeEnd()) {
          if (innerOffset(top, r.start, r.type) < 0)
            return fail("image writer: %s objects at %p lie inside objects of another type", r.start, r.type->name);
          continue;
        }
        // The overlap must fall on an element boundary. With 8-byte elements, four at 0 and four
        // at 16 join into one top that ends at 48, so its count becomes 6.
        if (r.type != top.type || (r.start - top.start) % top.type->nativeSize != 0)
          return fail("image writer: %s objects at %p overlap others", r.start, r.type->name);
        top.count = (r.nativeEnd() - reinterpret_cast<std::uintptr_t>(top.start)) / top.type->nativeSize;
        continue;
      }
    }
    // A base pointer into a larger object already in the image was settled above. Here the region
    // stands alone, and writing it by its base type would lose the derived part.
    if (r.type->typed && !r.type->exactType(r.start))
      return fail("image writer: a %s pointer at %p reaches an object of a derived type that is not in the image",
                  r.start, r.type->name);
    tops_.push_back(i);
  }
  return true;
}

// Blocks and the regions in them follow the order the objects were added and
// reached in, so that callers decide the order of the block table.
bool WriterCore::place() {
  for (std::size_t i = 0; i < regions_.size(); ++i) {
    if (regions_[i].top >= 0) continue;
    const WriterType* t = regions_[i].type;
    // Each typed type gets a block of its own, while all untyped data shares the block with the
    // null key.
    const WriterType* key = t->typed ? t : nullptr;
    auto b = std::find_if(blocks_.begin(), blocks_.end(), [&](const Block& x) { return x.type == key; });
    if (b == blocks_.end()) b = blocks_.insert(blocks_.end(), Block{key, {}});
    b->regions.push_back(i);
  }
  for (Block& b : blocks_) {
    for (std::size_t i : b.regions) {
      const TypeLayout& l = layoutOf(regions_[i].type);
      // Each region starts at its own alignment: after 6 bytes, a region of 8 bytes aligned to 8
      // starts at 8 and brings the size to 16. Reserved elements take space here although emit
      // writes no objects into them.
      b.size = alignUp(b.size, l.alignment) + (regions_[i].count + regions_[i].reserve) * l.size;
      b.alignment = std::max(b.alignment, l.alignment);
    }
    b.size = alignUp(b.size, b.alignment);
    // The block table stores sizes in 32 bits.
    if (b.size > 0xFFFFFFFFu) return fail("image writer: a block of %s is larger than 4 GiB (%p)", nullptr, b.type ? b.type->name : "raw data");
  }
  if (blocks_.size() > kImageBlockLimit) return fail("image writer: more than %s blocks (%p)", nullptr, "1024");
  // Blocks by falling alignment keep every block aligned without gaps.
  std::stable_sort(blocks_.begin(), blocks_.end(), [](const Block& a, const Block& b) { return a.alignment > b.alignment; });
  alignment_ = layout_.pointerWidth;
  for (const Block& b : blocks_) alignment_ = std::max<std::uint64_t>(alignment_, b.alignment);
  dataStart_ = imageDataOffset(layout_.pointerWidth, static_cast<std::uint32_t>(blocks_.size()), alignment_);
  std::uint64_t at = dataStart_;
  for (Block& b : blocks_) {
    b.start = at;
    // This walk repeats the sums of the size pass above. Both must round and count the reserve
    // alike, or regions would run past the end of their block.
    std::uint64_t in = at;
    for (std::size_t i : b.regions) {
      const TypeLayout& l = layoutOf(regions_[i].type);
      in = alignUp(in, l.alignment);
      regions_[i].offset = in;
      in += (regions_[i].count + regions_[i].reserve) * l.size;
    }
    at += b.size;
  }
  length_ = at;
  return true;
}

bool WriterCore::build() {
  // Blocks are built anew while regions_ and the collect position stay, so a later build goes on
  // with roots added since.
  blocks_.clear();
  return collect() && merge() && place();
}

const WriterCore::Region* WriterCore::topAt(const void* target) const {
  auto at = reinterpret_cast<std::uintptr_t>(target);
  // Finds the first top that starts after the address and steps back one. With tops at 100 to 140
  // and 200 to 216, address 120 lands in the first, while 150 steps back to it but lies past its
  // end and gives null.
  auto it = std::upper_bound(tops_.begin(), tops_.end(), at, [&](std::uintptr_t a, std::size_t i) {
    return a < reinterpret_cast<std::uintptr_t>(regions_[i].start);
  });
  if (it == tops_.begin()) return nullptr;
  const Region& r = regions_[*(it - 1)];
  return at < r.nativeEnd() ? &r : nullptr;
}

// Where target lies inside the objects of top, in the layout; -1 when no
// object or leaf of type is there.
std::int64_t WriterCore::innerOffset(const Region& top, const void* target, const WriterType* type) {
  std::uint64_t inner = reinterpret_cast<std::uintptr_t>(target) - reinterpret_cast<std::uintptr_t>(top.start);
  const WriterType* t = top.type;
  // Native and layout sizes may differ, so the element index is carried over and not the byte
  // offset. With 24 native and 16 layout bytes, an address 56 bytes in is element 2 with 8 left
  // over: base is 32, and locate turns the 8 into an offset in the layout.
  std::uint64_t index = inner / t->nativeSize, rest = inner % t->nativeSize;
  std::uint64_t base = index * layoutOf(t).size;
  if (t == type && rest == 0) return static_cast<std::int64_t>(base);
  if (type->typed && !t->typed) return -1;
  if (type->string && t->typed) return -1;  // relocation would check it against typed objects
  std::int64_t in = t->locate(layout_, rest, type);
  return in < 0 ? -1 : static_cast<std::int64_t>(base) + in;
}

std::int64_t WriterCore::resolve(const void* target, const WriterType* type) {
  const Region* top = topAt(target);
  if (!top) return -1;
  // The result counts from the start of the image, and -1 stands for an address that is not
  // written as this type.
  std::int64_t in = innerOffset(*top, target, type);
  return in < 0 ? -1 : static_cast<std::int64_t>(top->offset) + in;
}

void WriterCore::putCounted(std::uint64_t at, const void* target, std::uint64_t count, std::uint64_t room,
                            const WriterType* type) {
  if (!target || room == 0) return putPointer(at, nullptr, type);
  if (room == count) return putPointer(at, target, type);
  // The key must repeat the numbers given when the region was collected: 3 elements in a room of 8
  // are looked up with a reserve of 5. merge refuses overlaps for such regions, so the region is a
  // top and its own offset is set.
  auto it = seen_.find(std::make_tuple(target, type, count, room - count));
  if (it == seen_.end()) {
    fail("image writer: the room of an array of %s at %p was not collected", target, type->name);
    return;
  }
  padTo(at);
  auto value = static_cast<std::int64_t>(regions_[it->second].offset) - static_cast<std::int64_t>(at);
  if (layout_.pointerWidth == 8) {
    out_->write8(&value);
  } else {
    auto narrow = static_cast<std::uint32_t>(value);
    out_->write4(&narrow);
  }
}

void WriterCore::padTo(std::uint64_t at) {
  auto* memory = static_cast<MemoryPlatformWriter*>(out_);
  // The writer moves forward only, so fields have to be written by rising offset; a position
  // already passed is an error.
  if (!memory->padTo(at)) fail("image writer: fields of %s out of order at %p", nullptr, "an object");
}

void WriterCore::putZeros(std::uint64_t at, std::uint32_t n) {
  padTo(at + n);
}

void WriterCore::putPointer(std::uint64_t at, const void* target, const WriterType* type) {
  padTo(at);
  std::int64_t value = 0;
  if (target) {
    std::int64_t to = resolve(target, type);
    if (to < 0) {
      fail("image writer: a %s pointer to %p reaches nothing written into the image", target, type->name);
      return;
    }
    // The offset counts from the pointer field itself: a field at 40 stores 60 for a target at 100
    // and -24 for one at 16. Null stores 0.
    value = to - static_cast<std::int64_t>(at);
  }
  putOffset(value, target, type->name);
}

void WriterCore::putObjectPointer(std::uint64_t at, const void* target) {
  padTo(at);
  std::int64_t value = 0;
  if (target) {
    const Region* top = topAt(target);
    std::uint64_t inner = top ? reinterpret_cast<std::uintptr_t>(target) - reinterpret_cast<std::uintptr_t>(top->start) : 0;
    // With no static type to check against, the target must be the start of an element in a typed
    // top; a member inside an object is refused.
    if (!top || !top->type->typed || inner % top->type->nativeSize != 0) {
      fail("image writer: an %s pointer to %p reaches no object added to the image", target, "anyObject()");
      return;
    }
    std::uint64_t to = top->offset + inner / top->type->nativeSize * layoutOf(top->type).size;
    value = static_cast<std::int64_t>(to) - static_cast<std::int64_t>(at);
  }
  putOffset(value, target, "anyObject()");
}

void WriterCore::putOffset(std::int64_t value, const void* target, const char* name) {
  if (layout_.pointerWidth == 8) {
    out_->write8(&value);
    return;
  }
  // A 32-bit offset must lie from -2^30 to 2^30 - 1. The cast below keeps the sign in two's
  // complement, so -24 is stored as 0xFFFFFFE8.
  if (value < -(1ll << 30) || value >= (1ll << 30)) {
    fail("image writer: a %s pointer to %p is too far for a 32-bit offset", target, name);
    return;
  }
  auto narrow = static_cast<std::uint32_t>(value);
  out_->write4(&narrow);
}

bool WriterCore::emit(std::byte* image, std::size_t capacity) {
  MemoryPlatformWriter memory(reinterpret_cast<std::uint8_t*>(image), capacity);
  // out_ points to a local writer, so the function must run on to the reset below without an early
  // return.
  out_ = &memory;
  std::uint32_t header = makeImageHeader(log2Of(alignment_), static_cast<std::uint32_t>(blocks_.size()));
  memory.write4(&header);
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    padTo(imageTableOffset(layout_.pointerWidth) + i * imageEntrySize(layout_.pointerWidth));
    // The block of untyped data has no type to name and gets 0.
    std::uint64_t rttiDef = blocks_[i].type ? blocks_[i].type->rttiDef() : 0;
    if (layout_.pointerWidth == 8)
      memory.write8(&rttiDef);
    else
      memory.write4(&rttiDef);
    auto size = static_cast<std::uint32_t>(blocks_[i].size);
    memory.write4(&size);
  }
  for (const Block& b : blocks_) {
    for (std::size_t i : b.regions) {
      const Region& r = regions_[i];
      std::uint64_t size = layoutOf(r.type).size;
      // Only count elements are written; the next padTo passes over the reserved room behind them.
      for (std::uint64_t k = 0; k < r.count && !failed_; ++k)
        r.type->write(*this, r.start + k * r.type->nativeSize, r.offset + k * size);
    }
  }
  // Covers what follows the last object, such as reserved room or the rounding of the last block,
  // so that the image has its full length.
  padTo(length_);
  out_ = nullptr;
  if (memory.overflowed() && !failed_) fail("image writer: the image outgrew its estimate (%s at %p)", image, "data");
  return !failed_;
}

}  // namespace detail

bool ImageWriter::write(ImageBuffer& out) {
  // build must come first, since length and alignment are known only after placing.
  if (!core_.build() || !out.allocate(core_.length(), core_.alignment())) return false;
  return core_.emit(out.data(), out.size());
}

bool ImageWriter::writeBlobAs(ImageBuffer& out, const void* root, const detail::WriterType* type) {
  if (!core_.build()) return false;
  std::int64_t rootAt = core_.resolve(root, type);
  if (rootAt < 0) return core_.fail("image writer: the %s root at %p is not in the image", root, type->name);
  // The root's offset goes in four bytes right behind the image: with a length of 64 and the root
  // at 16, the buffer has 68 bytes and the word at 64 holds 16.
  std::uint64_t at = core_.length();
  if (!out.allocate(at + 4, core_.alignment()) || !core_.emit(out.data(), at)) return false;
  auto offset = static_cast<std::uint32_t>(rootAt);
  std::memcpy(out.data() + at, &offset, sizeof offset);
  return true;
}

bool ImageWriter::writeStreamAs(ImageBuffer& out, std::size_t position, const void* root,
                                const detail::WriterType* type) {
  if (!core_.build()) return false;
  std::int64_t rootAt = core_.resolve(root, type);
  if (rootAt < 0) return core_.fail("image writer: the %s root at %p is not in the image", root, type->name);
  // The image starts at a multiple of kStreamImageAlignment, so a block that needs more could end
  // up misaligned.
  if (core_.alignment() > kStreamImageAlignment)
    return core_.fail("image writer: %s needs more alignment than a stream gives (%p)", root, type->name);
  // The word with the root's offset goes at the next multiple of 4 and the image at the next
  // aligned place behind it. If the alignment were 16, position 5 would put the word at 8 and the
  // image at 16.
  std::uint64_t wordAt = (position + 3) / 4 * 4;
  std::uint64_t imageAt = (wordAt + 4 + kStreamImageAlignment - 1) / kStreamImageAlignment * kStreamImageAlignment;
  if (!out.allocate(imageAt + core_.length(), kStreamImageAlignment) ||
      !core_.emit(out.data() + imageAt, core_.length()))
    return false;
  // Unlike the offset in writeBlobAs, this one counts from the start of the buffer: an image at 16
  // with its root at 32 stores 48.
  auto offset = static_cast<std::uint32_t>(imageAt + static_cast<std::uint64_t>(rootAt));
  std::memcpy(out.data() + wordAt, &offset, sizeof offset);
  return true;
}

}  // namespace datacompile
