/*
 * Turns a stored image into live objects in place and can later undo that. Relocation reads the
 * block table and checks the objects before it writes to the image; then it stores record
 * addresses in the table, runs each object's fix-up, runs the pass handlers and marks the header.
 * The fix-ups report members through FieldVisitor, and the member chains built from these reports
 * later steer both the passes and the undo. The block list and the temporary table describe one
 * image at a time, so reading another image replaces them.
 */
#include "datacompile/image/image_relocator.h"

#include <cstring>
#include <mutex>

#include "datacompile/report/report.h"
#include "datacompile/rtti/field_node.h"
#include "datacompile/rtti/rtti_table.h"

namespace datacompile {

namespace {

constexpr std::uint32_t kPointerWidth = sizeof(void*);

// A relocation writes to state every image shares: the records' check marks
// and instance counts, the check epoch, and the member chains it builds into
// the field-node pool on a type's first visit. Loader threads may relocate at
// once, so each relocation and release holds this lock throughout; it is
// recursive because a fix-up may relocate a nested image.
std::recursive_mutex& sharedStateLock() {
  static std::recursive_mutex lock;
  return lock;
}

std::uint32_t gCheckEpoch = 0;  // under sharedStateLock

// Works for any n above 0, not just powers of two: alignUp(20, 16) is 35 / 16 * 16 = 32.
std::uint64_t alignUp(std::uint64_t value, std::uint64_t n) { return (value + n - 1) / n * n; }

// Borrows the lookup of the check context, so blocks are found by the same rule during and after
// the checks.
const BlockInfo* findBlock(const BlockInfo* blocks, std::uint32_t count, std::uint64_t offset) {
  detail::CheckContext c(nullptr, 0, 0, blocks, count);
  return c.blockAt(offset);
}

// With 8-byte pointers an entry takes 16 bytes, so entry 2 lies at 8 + 2 * 16 = 40.
std::byte* entryAt(std::byte* image, std::uint32_t i) {
  return image + imageTableOffset(kPointerWidth) + imageEntrySize(kPointerWidth) * i;
}

}  // namespace

// The visit made in fixupWalk has no parent and stops at the first test. Any other visit must
// close after its own members have, because buildChain reads the list they left in head_.
void FieldVisitor::close() {
  if (!parent_ || !type_) return;
  relocator_->addField(*parent_, *this);
  if (!type_->chainBuilt()) relocator_->buildChain(*this);
}

// Returns false so that a check can report and fail in one statement. image_ must be set before,
// as the report prints it.
bool ImageRelocator::refuse(const char* why, std::uint64_t offset) {
  reportError("image at %p refused: %s (offset %llu)", static_cast<void*>(image_), why,
              static_cast<unsigned long long>(offset));
  return false;
}

// Clears what an earlier image left, then reads no further than each check has allowed: the size
// before the header, the table's end before any entry. After a refusal length_ stays 0, so
// isObjectStart answers false.
bool ImageRelocator::readHeader(std::byte* image, std::size_t available, std::uint32_t* header) {
  image_ = image;
  length_ = dataStart_ = 0;
  passMask_ = 0;
  temporaryCount_ = blockCount_ = 0;
  if (!image) return refuse("no image", 0);
  if (available < sizeof *header) return refuse("truncated before the end of its header", available);
  if (reinterpret_cast<std::uintptr_t>(image) % kPointerWidth != 0)
    return refuse("an image that does not start at a multiple of 8", 0);
  std::memcpy(header, image, sizeof *header);
  std::uint32_t count = *header >> kImageCountShift;
  if (count > kMaxBlocks) return refuse("more blocks than an image may hold", 0);
  // A header of 0x304 means an alignment of 1 << 4 = 16 and 3 blocks; the table then ends at 8 + 3
  // * 16 = 56 and the data starts at 64.
  std::uint64_t alignment = 1ull << (*header & kImageAlignmentMask);
  if (reinterpret_cast<std::uintptr_t>(image) % alignment != 0)
    return refuse("an image that does not start at a multiple of its alignment", 0);
  std::uint64_t tableEnd = imageTableOffset(kPointerWidth) + imageEntrySize(kPointerWidth) * count;
  if (tableEnd > available) return refuse("truncated inside its block table", available);
  dataStart_ = alignUp(tableEnd, alignment);
  blockCount_ = count;
  return true;
}

// Fills blocks_ from the table. Entries store no offsets, so each start is the sum of the sizes
// before it. A block with slot 0 or a type that is not found keeps a null record, and the later
// walks skip it.
bool ImageRelocator::readStoredImage(std::byte* image, std::size_t available) {
  std::uint32_t header;
  if (!readHeader(image, available, &header)) return false;
  if (header & kImageRelocatedBit) return refuse("an image that was relocated before", 0);
  if (header & kImageStateBits) return refuse("unused header bits set", 0);
  std::uint64_t at = dataStart_;
  for (std::uint32_t i = 0; i < blockCount_; ++i) {
    std::byte* e = entryAt(image, i);
    std::uint64_t slot;
    std::uint32_t size;
    std::memcpy(&slot, e, sizeof slot);
    std::memcpy(&size, e + kPointerWidth, sizeof size);
    std::uint64_t entry = static_cast<std::uint64_t>(e - image);
    // A stored rttiDef fills only the low 32 bits of the 8-byte slot.
    if (slot >> 32) return refuse("a block type that is no rttiDef", entry);
    BlockInfo& b = blocks_[i];
    b = BlockInfo{at, nullptr, size};
    RttiRecord* r = slot ? findRttiRecord(static_cast<std::uint32_t>(slot)) : nullptr;
    if (r) {
      if (!r->checks || r->size == 0) return refuse("a block of a type registered without a field list", entry);
      if (r->checks->abstract) return refuse("a block of an abstract type", entry);
      // The walks step through size / r->size objects, so a remainder would leave part of an
      // object unvisited. The test for size 0 above must come first, as it guards this division.
      if (size % r->size != 0) return refuse("a block size that is not a multiple of its objects' size", entry);
      // Uses the real address, because the image's own alignment may be smaller than the one its
      // objects need.
      if ((reinterpret_cast<std::uintptr_t>(image) + at) % r->alignment != 0)
        return refuse("a block that does not start at its objects' alignment", at);
      b.record = r;
    }
    at += size;
  }
  // One test after the loop is enough: the loop reads only table entries, and the 64-bit sum of at
  // most kMaxBlocks 32-bit sizes cannot wrap.
  if (at > available) return refuse("truncated: its blocks end past the bytes given", available);
  length_ = at;
  return true;
}

// Checks in stages: room for members and chains, each object by itself, the links between objects,
// then the root and the kept fields. Links get a loop of their own because they compare an object
// with others, which must all have passed their own checks by then.
bool ImageRelocator::checkObjects(const RttiRecord* root, std::uint64_t rootOffset, KeptFields* kept) {
  detail::CheckContext c(image_, dataStart_, length_, blocks_, blockCount_, kept);
  detail::ChainBudget budget{++gCheckEpoch, 0};
  for (std::uint32_t i = 0; i < blockCount_; ++i) {
    const BlockInfo& b = blocks_[i];
    if (!b.record) continue;
    const detail::TypeChecks* checks = b.record->checks;
    // Keeps addField within the temporary table. Empty blocks have no objects to visit and need no
    // room.
    if (b.size && checks->entries() > kTemporaryEntries)
      return refuse("objects with more members than one relocation can visit", b.start);
    if (b.size) checks->countChainNodes(budget);
  }
  // Refusing here keeps the pool from running out halfway through the fix-ups, when the image has
  // already been changed.
  if (budget.nodes > kFieldNodeCapacity - fieldNodesUsed())
    return refuse("more member links than the field-node pool has left", 0);
  for (std::uint32_t i = 0; i < blockCount_; ++i) {
    const BlockInfo& b = blocks_[i];
    if (!b.record) continue;
    const std::byte* o = image_ + b.start;
    for (std::uint32_t k = 0; k < b.size / b.record->size; ++k, o += b.record->size)
      if (!b.record->checks->checkObject(c, o)) return refuse(c.problem(), c.problemOffset());
  }
  for (std::uint32_t i = 0; i < blockCount_; ++i) {
    const BlockInfo& b = blocks_[i];
    if (!b.record || !b.record->checks->hasLinkChecks()) continue;
    const std::byte* o = image_ + b.start;
    for (std::uint32_t k = 0; k < b.size / b.record->size; ++k, o += b.record->size)
      if (!b.record->checks->checkLinks(o))
        return refuse("an object that disagrees with what it points at", static_cast<std::uint64_t>(o - image_));
  }
  if (root && !holdsObject(rootOffset, root)) return refuse("a root that is no object of its type", rootOffset);
  if (kept && !kept->complete()) return refuse("a field its loader filled that is no kept field of an object", 0);
  return true;
}

// In a block of the wanted type the offset must fall on an object's start; otherwise the block's
// type is asked whether it holds the wanted type at that inner offset. With 24-byte objects from
// 64 on, offset 120 gives (120 - 64) % 24 = 8.
bool ImageRelocator::holdsObject(std::uint64_t offset, const RttiRecord* wanted) const {
  if (!wanted || !image_) return false;
  const BlockInfo* b = findBlock(blocks_, blockCount_, offset);
  if (!b || !b->record) return false;
  std::uint64_t inner = (offset - b->start) % b->record->size;
  if (b->record == wanted) return inner == 0;
  return b->record->checks->holdsAt(inner, wanted->rttiDef);
}

bool ImageRelocator::isObjectStart(const void* address) const {
  auto at = static_cast<const std::byte*>(address);
  // The lower bound is tested first, since an address before the image would turn into a huge
  // unsigned offset.
  if (!image_ || at < image_ || static_cast<std::uint64_t>(at - image_) >= length_) return false;
  const BlockInfo* b = findBlock(blocks_, blockCount_, static_cast<std::uint64_t>(at - image_));
  return b && b->record && (static_cast<std::uint64_t>(at - image_) - b->start) % b->record->size == 0;
}

bool ImageRelocator::relocate(void* image, std::size_t available, KeptFields* kept) {
  return relocateChecked(static_cast<std::byte*>(image), available, 0, nullptr, kept);
}

// Both checks must pass before the first write. The table is filled before the fix-ups run, and
// the passes wait until every object has been fixed up, because only then are passMask_ and the
// member chains complete.
bool ImageRelocator::relocateChecked(std::byte* image, std::size_t available, std::uint64_t rootOffset,
                                     const RttiRecord* root, KeptFields* kept) {
  std::lock_guard<std::recursive_mutex> lock(sharedStateLock());
  if (!readStoredImage(image, available) || !checkObjects(root, rootOffset, kept)) return false;
  resetInstanceCounts();
  for (std::uint32_t i = 0; i < blockCount_; ++i) {
    // A null record is written as 0, so a block of an unknown type looks like raw data from here
    // on.
    auto slot = reinterpret_cast<std::uintptr_t>(blocks_[i].record);
    std::memcpy(entryAt(image, i), &slot, sizeof slot);
  }
  fixupWalk();
  runPasses();
  std::uint32_t header;
  std::memcpy(&header, image, sizeof header);
  // This bit makes readStoredImage refuse a second relocation and lets readRelocatedImage accept
  // the image.
  header |= kImageRelocatedBit;
  std::memcpy(image, &header, sizeof header);
  return true;
}

void ImageRelocator::fixupWalk() {
  for (std::uint32_t i = 0; i < blockCount_; ++i) {
    RttiRecord* r = blocks_[i].record;
    if (!r) continue;
    std::byte* o = image_ + blocks_[i].start;
    for (std::uint32_t k = 0; k < blocks_[i].size / r->size; ++k, o += r->size) {
      // The table is reused for each object; what must last has been copied into field nodes by
      // then.
      temporaryCount_ = 0;
      FieldVisitor root(this);
      r->fixup(o, &root);
      r->countInstance();
      // Read after the fix-up, because a type's first visit fills the high byte only then. The low
      // byte holds the type's own passes and the high byte those of its members, so 0x0201 adds
      // 0x03 to the mask.
      passMask_ = static_cast<std::uint8_t>(passMask_ | r->passFlags | (r->passFlags >> 8));
      root.close();
    }
  }
}

// Runs one pass per bit, lowest first, and finishes it over all blocks before the next begins, so
// a handler may rely on the lower passes being done for the whole image. Bits that no object needs
// are skipped.
void ImageRelocator::runPasses() {
  for (unsigned bit = 1; bit <= 0x80; bit <<= 1) {
    auto pass = static_cast<std::uint8_t>(bit & passMask_);
    if (!pass) continue;
    for (std::uint32_t i = 0; i < blockCount_; ++i) {
      const RttiRecord* r = blocks_[i].record;
      if (!r) continue;
      std::byte* o = image_ + blocks_[i].start;
      for (std::uint32_t k = 0; k < blocks_[i].size / r->size; ++k, o += r->size) passStep(r, o, pass);
    }
  }
}

// Handles members before the object that holds them. The chain lists the latest visited member
// first, so starting at lastNode and following prev gives the order of the visits. Members are
// entered only when the high byte says that one of them needs this pass.
void ImageRelocator::passStep(const RttiRecord* r, std::byte* object, std::uint8_t bit) {
  if ((r->passFlags >> 8) & bit) {
    for (std::uint16_t n = r->lastNode; n < kNoFieldNode; n = fieldNodeAt(n)->prev) {
      const FieldNode* node = fieldNodeAt(n);
      passStep(rttiRecordAt(node->type), object + node->offset, bit);
    }
  }
  if ((r->passFlags & bit) && r->passHandler) r->passHandler(object);
}

// Puts the member at the front of its parent's list: after a and then b, head_ is b's entry and
// its next is a's.
void ImageRelocator::addField(FieldVisitor& parent, const FieldVisitor& member) {
  if (temporaryCount_ >= kTemporaryEntries) return;  // the checks keep every object inside the table
  auto i = static_cast<std::uint16_t>(temporaryCount_++);
  temporary_[i] = TemporaryEntry{rttiRecordIndex(member.type_), parent.head_, member.object_};
  parent.head_ = i;
}

// Copies the temporary list into lasting field nodes in the same order, so firstNode is the latest
// visited member and lastNode the earliest.
void ImageRelocator::buildChain(const FieldVisitor& v) {
  RttiRecord* r = v.type_;
  std::uint16_t first = kNoFieldNode, previous = kNoFieldNode;
  for (std::uint16_t e = v.head_; e != kNoFieldNode; e = temporary_[e].next) {
    std::uint16_t index;
    FieldNode* node = takeFieldNode(&index);
    if (!node) return;  // the checks leave room for every chain an image needs
    node->type = temporary_[e].type;
    // Stored relative to the object, so one chain serves every object of the type.
    node->offset = static_cast<std::uint32_t>(temporary_[e].address - v.object_);
    node->prev = previous;
    node->next = kNoFieldNode;
    if (previous == kNoFieldNode)
      first = index;
    else
      fieldNodeAt(previous)->next = index;
    previous = index;
    const RttiRecord* m = rttiRecordAt(node->type);
    // Merges the member's own passes with those of its members: flags of 0x0201 give needs 0x03
    // and set 0x0300 in r. The member's flags are complete because its visit closed earlier.
    auto needs = static_cast<std::uint16_t>((m->passFlags | (m->passFlags >> 8)) & 0xFF);
    r->passFlags = static_cast<std::uint16_t>(r->passFlags | (needs << 8));
  }
  r->firstNode = first;
  r->lastNode = previous;
}

// Rebuilds blocks_ from a table whose slots now hold record addresses in place of type ids.
bool ImageRelocator::readRelocatedImage(std::byte* image, std::size_t available) {
  std::uint32_t header;
  if (!readHeader(image, available, &header)) return false;
  if (!(header & kImageRelocatedBit)) return refuse("an image that was never relocated", 0);
  if (header & kImageReleasedBit) return refuse("an image that was released before", 0);
  std::uint64_t at = dataStart_;
  for (std::uint32_t i = 0; i < blockCount_; ++i) {
    std::byte* e = entryAt(image, i);
    RttiRecord* r;
    std::uint32_t size;
    std::memcpy(&r, e, sizeof r);
    std::memcpy(&size, e + kPointerWidth, sizeof size);
    // The address is looked up in the type table before r->size is read, so a foreign value is
    // refused without being followed.
    if (r && (!rttiTable().holds(r) || r->size == 0))
      return refuse("a block table this system did not relocate", static_cast<std::uint64_t>(e - image));
    blocks_[i] = BlockInfo{at, r, size};
    at += size;
  }
  if (at > available) return refuse("truncated: its blocks end past the bytes given", available);
  length_ = at;
  return true;
}

// Loads the block list without changing the image, so that holdsObject and isObjectStart can then
// answer for it.
bool ImageRelocator::inspect(void* image, std::size_t available) {
  std::lock_guard<std::recursive_mutex> lock(sharedStateLock());
  return readRelocatedImage(static_cast<std::byte*>(image), available);
}

// Visits blocks and objects from last to first, the reverse of fixupWalk.
bool ImageRelocator::unrelocate(void* image, std::size_t available) {
  auto* bytes = static_cast<std::byte*>(image);
  std::lock_guard<std::recursive_mutex> lock(sharedStateLock());
  if (!readRelocatedImage(bytes, available)) return false;
  // Undoing counts instances too, so the counts start again and end as the number of objects
  // undone for each type.
  resetInstanceCounts();
  for (std::uint32_t i = blockCount_; i-- > 0;) {
    RttiRecord* r = blocks_[i].record;
    if (!r) continue;
    std::uint32_t n = blocks_[i].size / r->size;
    // Starts just past the last object and steps down before use: 3 objects of 24 bytes start at
    // 72, and the first one undone lies at 48.
    std::byte* o = image_ + blocks_[i].start + static_cast<std::uint64_t>(n) * r->size;
    for (std::uint32_t k = 0; k < n; ++k) {
      o -= r->size;
      undoStep(r, o);
      r->countInstance();
    }
  }
  std::uint32_t header;
  std::memcpy(&header, bytes, sizeof header);
  // The relocated bit stays set beside this one, so the image can be neither relocated again nor
  // released twice.
  header |= kImageReleasedBit;
  std::memcpy(bytes, &header, sizeof header);
  return true;
}

// Mirrors passStep: the object comes before its members, and these go from the latest visited to
// the earliest.
void ImageRelocator::undoStep(const RttiRecord* r, std::byte* object) {
  if (r->undo) r->undo(object);
  for (std::uint16_t n = r->firstNode; n < kNoFieldNode; n = fieldNodeAt(n)->next) {
    const FieldNode* node = fieldNodeAt(n);
    undoStep(rttiRecordAt(node->type), object + node->offset);
  }
}

void* ImageRelocator::relocateBlobAs(void* blob, std::size_t size, const RttiRecord* root) {
  image_ = static_cast<std::byte*>(blob);
  if (!blob || size < 4) {
    refuse("a blob too short for its root offset", size);
    return nullptr;
  }
  std::uint32_t rootOffset;
  std::memcpy(&rootOffset, image_ + size - 4, sizeof rootOffset);
  // The root offset in the last four bytes is not part of the image: a blob of 100 bytes holds an
  // image of at most 96. The result points into the blob, which must outlive it.
  if (!relocateChecked(image_, size - 4, rootOffset, root)) return nullptr;
  return image_ + rootOffset;
}

void* ImageRelocator::relocateStreamAs(std::byte* data, std::size_t* position, std::size_t end,
                                       const RttiRecord* root, KeptFields* kept) {
  image_ = data;
  std::size_t at = static_cast<std::size_t>(alignUp(*position, 4));
  if (!data || at > end || end - at < 4) {
    refuse("a section that ends before its root offset", at);
    return nullptr;
  }
  std::uint32_t rootOffset;
  std::memcpy(&rootOffset, data + at, sizeof rootOffset);
  auto base = reinterpret_cast<std::uintptr_t>(data);
  // Rounds the address, not the offset. With data at a multiple of 16 and *position 5, at is 8 and
  // the image starts at 16.
  std::size_t imageAt = static_cast<std::size_t>(alignUp(base + at + 4, kStreamImageAlignment) - base);
  // Also keeps the two unsigned subtractions below from wrapping.
  if (imageAt > end || rootOffset < imageAt) {
    refuse("a section whose root lies before its image", at);
    return nullptr;
  }
  // The root offset counts from data, so it is rebased to the image. *position moves past the last
  // block only on success; after a refusal it is unchanged.
  if (!relocateChecked(data + imageAt, end - imageAt, rootOffset - imageAt, root, kept)) return nullptr;
  *position = imageAt + length_;
  return data + rootOffset;
}

}  // namespace datacompile
