/*
 * Loads one file's blocks in the background and publishes them under their names. start opens the
 * file, reads its header synchronously, gives the blocks not loaded yet their memory and asks for
 * the first read. A completed read queues its block's index and asks for the next one, on
 * whichever thread the driver calls back. The owner's update drains that queue, turning slots into
 * handles and registering the blocks, then steps through their references block by block. lock_
 * guards what both sides touch, such as the state, the queue count and the in-flight flag.
 */
#include "datamng/async_file_loader.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/cstl/strings.h"
#include "datamng/allocator_map.h"
#include "datamng/async_auto_ptr_loader.h"
#include "datamng/data_management.h"
#include "datamng/ext_pointer_entry.h"
#include "datamng/ext_pointer_table.h"
#include "datamng/provider_block.h"
#include "datamng/report.h"
#include "core/mem/allocation.h"
#include "fs/async/driver.h"
#include "fs/async/file.h"
#include "fs/async/mount_table.h"
#include "fs/async/request.h"

namespace datamng {

namespace {

// How long a synchronous load waits for a read before it pumps the driver
// again, for drivers that serve on the caller's thread.
constexpr auto kWaitSlice = std::chrono::milliseconds(4);
// A plain file's block: raw bytes, aligned for any use.
constexpr std::uint32_t kPlainAlignment = 16;
constexpr std::uint32_t kPlainKind = 0;
constexpr char kTextureExtension[] = "tex";

using Lock = std::unique_lock<std::recursive_mutex>;

// Builds the value from single bytes, so the result depends neither on the host's byte order nor
// on the alignment of p: 44 33 22 11 gives 0x11223344.
std::uint32_t readLe32(const unsigned char* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// A read's user data carries the block index itself, not an address, and indexOf turns it back in
// the callbacks, so nothing has to be allocated or freed for it.
void* userDataOf(std::uint32_t index) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(index)); }
std::uint32_t indexOf(void* userData) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(userData)); }

}  // namespace

// A failure here is only recorded in the state: start then returns at once, because the state is
// no longer kCreated, and the owner learns of it through state().
AsyncFileLoader::AsyncFileLoader(const char* name, bool relocate, bool resolveReferences, IAllocatorMap* map,
                                 Form form)
    : BaseLoader(map ? map : &DefaultAllocatorMap::instance()),
      relocate_(relocate),
      resolveReferences_(resolveReferences),
      form_(form) {
  // Copied before the checks so that fail has a name to report. The copy is bounded by name_,
  // which is why the length test below measures name itself.
  cstl::copyStringBounded(name_, name ? name : "", sizeof name_);
  ExtPointerTable* table = ExtPointerTable::get();
  if (!table) {
    fail("the data-management layer is not initialised");
  } else if (!name || std::strlen(name) >= sizeof name_ || !table->addRootFolder(name_, path_)) {
    fail("the name is too long for a path");
  }
}

AsyncFileLoader::~AsyncFileLoader() {
  {
    Lock lock(lock_);
    // Keeps readNext from chaining another read, so that only the one already in flight has to be
    // waited for.
    closing_ = true;
    // The reader thread writes into our blocks and calls us back until its read ends.
    while (inFlight_) {
      // Unlocked around pump, because a callback on another thread needs lock_ to clear inFlight_.
      lock.unlock();
      file_->driver()->pump();
      lock.lock();
      readDone_.wait_for(lock, kWaitSlice, [this] { return !inFlight_; });
    }
  }
  closeFile();
  mem::PoolRef common = getCommonPool();
  mem::CodeAddress addr = mem::ownCodeAddress();
  for (std::uint32_t i = 0; i < itemCount_; ++i) {
    Item& it = items_[i];
    // The references loader goes first, since it was given a pointer to this block. Registered
    // blocks outlive the loader; one that was never registered, or was detached after its image
    // was refused, still belongs to the item.
    mem::deleteFromPool(it.references, common, addr);
    if (it.block && !it.registered) destroyProviderBlock(it.block);
    it.~Item();
  }
  mem::deallocate(items_, common, addr, mem::kKindArray);
  mem::deallocate(queue_, common, addr, mem::kKindArray);
  mem::deallocate(headerBuffer_, common, addr, mem::kKindArray);
  mem::deallocate(renamed_, common, addr, mem::kKindArray);
}

AsyncFileLoader::State AsyncFileLoader::state() const {
  Lock lock(lock_);
  return state_;
}

// May be called from either thread. Only the first failure is reported. closing_ ends the chain of
// reads and the wake-up cuts waitForReads short, but the file stays open here, because a read may
// still be using it.
void AsyncFileLoader::fail(const char* format, ...) {
  char why[320];
  va_list args;
  va_start(args, format);
  std::vsnprintf(why, sizeof why, format, args);
  va_end(args);
  Lock lock(lock_);
  if (state_ != kFailed) reportError("data file \"%s\": %s", path_[0] ? path_ : name_, why);
  state_ = kFailed;
  closing_ = true;
  readDone_.notify_all();
}

void AsyncFileLoader::start() {
  Lock lock(lock_);
  if (state_ != kCreated) return;
  state_ = kReading;
  fs::async::MountTable* mounts = fs::async::MountTable::get();
  file_ = mounts ? mounts->openFile(path_) : nullptr;
  if (!file_) return fail("the file is missing");
  fileSize_ = file_->getSize();
  if (fileSize_ == 0) return fail("the file is empty");
  if (!begin()) return;
  // With no block to read, no completion would ever move the state on, so the load ends here
  // without passing through kResolving.
  if (toRegister_ == 0) {
    state_ = kDone;
    return;
  }
  readNext();
}

bool AsyncFileLoader::begin() {
  if (form_ == Form::kPlainFile) return beginPlainFile();
  // The order matters: beginDataFile sets itemCount_, which the next two steps test, and a renamed
  // block must have its new name before planBlocks enters the names in handles.
  return beginDataFile() && renameTexture() && aliasSingleBlock() && planBlocks();
}

bool AsyncFileLoader::beginPlainFile() {
  if (!allocateItems(1)) return false;
  own_ = 0;
  hasOwn_ = true;
  return planBlock(0, 0, static_cast<std::uint32_t>(fileSize_), kPlainAlignment, kPlainKind, 0, 0);
}

bool AsyncFileLoader::beginDataFile() {
  unsigned char preamble[kPreambleSize];
  if (fileSize_ < kPreambleSize) return fail("%llu bytes are too few for the marker and the header length",
                                             static_cast<unsigned long long>(fileSize_)), false;
  if (!file_->readSync(0, kPreambleSize, preamble)) return fail("the marker cannot be read"), false;
  std::uint32_t marker = readLe32(preamble), length = readLe32(preamble + 4);
  if (marker != kDataFileMarker) {
    // A file that begins 11 22 33 44 reads as 0x44332211 and matches only when reversed. Beyond
    // the marker, just the header length and the slot values are swapped; the header's own fields
    // are used as stored.
    if (__builtin_bswap32(marker) != kDataFileMarker) return fail("byte-order marker 0x%08x", marker), false;
    swapped_ = true;
    length = __builtin_bswap32(length);
  }
  // The smallest header holds one section offset and the file table.
  if (length < 4 + kFileTableSize || length > fileSize_ - kPreambleSize)
    return fail("header length %u in a file of %llu bytes", length, static_cast<unsigned long long>(fileSize_)), false;
  mem::PoolRef common = getCommonPool();
  headerBuffer_ = static_cast<std::byte*>(mem::allocateArray(length, mem::kPool, mem::ownCodeAddress(), common, 8));
  if (!headerBuffer_) return fail("no memory for a header of %u bytes", length), false;
  if (!file_->readSync(kPreambleSize, length, headerBuffer_)) return fail("the header cannot be read"), false;
  if (!header_.check(headerBuffer_, length, fileSize_, path_)) {
    // The check has said why.
    Lock lock(lock_);
    state_ = kFailed;
    closing_ = true;
    return false;
  }
  return allocateItems(header_.blockCount());
}

// itemCount_ is set only once the items are constructed, so after a failed allocation the
// destructor finds none to destroy. A count of zero succeeds, and the load then ends with nothing
// to read.
bool AsyncFileLoader::allocateItems(std::uint32_t count) {
  if (count == 0) return true;
  mem::PoolRef common = getCommonPool();
  mem::CodeAddress addr = mem::ownCodeAddress();
  items_ = static_cast<Item*>(mem::allocateArray(mem::arrayBytes(count, sizeof(Item)), mem::kPool, addr, common, alignof(Item)));
  queue_ = static_cast<std::uint32_t*>(mem::allocateArray(mem::arrayBytes(count, sizeof(std::uint32_t)), mem::kPool, addr, common, 4));
  if (!items_ || !queue_) return fail("no memory for %u blocks", count), false;
  for (std::uint32_t i = 0; i < count; ++i) new (items_ + i) Item();
  itemCount_ = count;
  return true;
}

// Use this rather than header_.blockName once renameTexture has run, or block 1 of a renamed
// texture file appears under its stored name.
const char* AsyncFileLoader::blockName(std::uint32_t i) const {
  if (form_ == Form::kPlainFile) return name_;
  if (i == 1 && renamed_) return renamed_;
  return header_.blockName(i);
}

// A texture file car.tex holds the picture and a second block that takes the
// file's name: "x\b.dds" becomes "x\car.dds".
bool AsyncFileLoader::renameTexture() {
  if (itemCount_ != 2 || std::strcmp(vel::path::getExtension(name_), kTextureExtension) != 0) return true;
  const char* second = header_.blockName(1);
  char folder[vel::path::kMaxPath];
  if (std::strlen(second) >= sizeof folder) return fail("block 1: its name is too long to be renamed"), false;
  vel::path::getDirectory(folder, second);
  const char* file = vel::path::getFileName(name_);
  // The length without the dot and the extension: car.tex gives 7 - 3 - 1 = 3, and the precision
  // in the format below then prints only "car".
  int stem = static_cast<int>(std::strlen(file) - std::strlen(kTextureExtension) - 1);
  char name[vel::path::kMaxPath];
  int n = std::snprintf(name, sizeof name, "%s%s%.*s.%s", folder, folder[0] ? "\\" : "", stem, file,
                        vel::path::getExtension(second));
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof name) return fail("block 1: its new name is too long"), false;
  renamed_ = static_cast<char*>(mem::allocateArray(n + 1, mem::kPool, mem::ownCodeAddress(), getCommonPool(), 1));
  if (!renamed_) return fail("no memory for a block name"), false;
  std::memcpy(renamed_, name, n + 1);
  return true;
}

// A file whose only block bears another name stands for that block.
bool AsyncFileLoader::aliasSingleBlock() {
  if (itemCount_ != 1 || std::strcmp(header_.blockName(0), name_) == 0) return true;
  ExtPointerTable* table = ExtPointerTable::get();
  if (!table->findOrInsert(name_)) return fail("its name cannot be entered"), false;
  table->setAlias(name_, header_.blockName(0), false);
  return true;
}

// The own block is the one whose name, after any renaming, matches the file's. If several match,
// the last one wins; if none does, hasOwn_ stays false and getOwnBlock returns false.
bool AsyncFileLoader::planBlocks() {
  for (std::uint32_t i = 0; i < itemCount_; ++i) {
    if (vel::path::compare(blockName(i), name_) == 0) {
      own_ = i;
      hasOwn_ = true;
    }
  }
  for (std::uint32_t i = 0; i < itemCount_; ++i) {
    BlockRecord r = header_.block(i);
    if (!planBlock(i, static_cast<std::uint32_t>(header_.dataOffset(i)), r.size, r.alignment, r.kind, r.tag,
                   header_.list(i).rootOffset))
      return false;
  }
  return true;
}

// Blocks loaded already are only bound; the others get their memory now, so
// the reader thread has nothing to decide or allocate.
bool AsyncFileLoader::planBlock(std::uint32_t i, std::uint32_t offset, std::uint32_t size, std::uint32_t alignment,
                                std::uint32_t kind, std::uint32_t tag, std::uint32_t rootOffset) {
  Item& it = items_[i];
  it.handle.setName(blockName(i));
  if (it.handle.isEmpty()) return fail("block %u: its name \"%s\" cannot be entered", i, blockName(i)), false;
  // Loaded already: readHere stays false, so readNext passes over the block, and registered stays
  // false, so resolveStep leaves its references alone.
  if (it.handle.isResolved()) return true;
  ProviderBlock* block = newProviderBlock();
  if (!block) return fail("no memory for block %u", i), false;
  // Stored before the memory is requested, so that the destructor destroys the block if a later
  // step fails.
  it.block = block;
  // Size 100 with alignment 16 gives (100 + 15) / 16 * 16 = 112, and the last 12 bytes are zeroed
  // below. The sum is taken in 64 bits so that it cannot wrap before the division.
  std::uint32_t rounded = static_cast<std::uint32_t>((std::uint64_t{size} + alignment - 1) / alignment * alignment);
  block->pool = map_->getPool(kind);
  block->size = rounded;
  block->rootOffset = rootOffset;
  block->tag = tag;
  // The alignment is raised to at least kSlotSize, because bindSlots builds handles inside the
  // block at offsets that are multiples of kSlotSize. A kind without a pool ends in the failure
  // below.
  if (block->pool)
    block->data = block->pool->allocate(rounded, alignment > kSlotSize ? alignment : kSlotSize, mem::ownCodeAddress(),
                                        mem::kKindRaw);
  if (!block->data) return fail("no memory for the %u bytes of block %u", rounded, i), false;
  // The padding up to the alignment is never read from the file.
  std::memset(static_cast<std::byte*>(block->data) + size, 0, rounded - size);
  it.readHere = true;
  it.fileOffset = offset;
  it.readSize = size;
  ++toRegister_;
  return true;
}

void AsyncFileLoader::readNext() {
  while (next_ < itemCount_ && !items_[next_].readHere) ++next_;
  if (closing_ || next_ >= itemCount_) return;
  // Advanced before the read, because a callback from inside read() enters readNext again and must
  // find the next block. After a successful read() nothing more is touched: the nested call may
  // already have set inFlight_ for another read.
  std::uint32_t i = next_++;
  Item& it = items_[i];
  // A driver may serve the read inside read(), calling back before it returns.
  inFlight_ = true;
  if (!file_->read(it.fileOffset, it.readSize, it.block->data, this, userDataOf(i))) {
    inFlight_ = false;
    fail("block %u: the read was refused", i);
  }
}

void AsyncFileLoader::onCompleted(fs::async::File*, fs::async::Request* request, void* userData) {
  Lock lock(lock_);
  request->release();
  // Queued before readNext, which may complete the next read on the spot; this keeps the queue in
  // block order.
  queue_[queued_++] = indexOf(userData);
  inFlight_ = false;
  readNext();
  // Notified with the lock held, so a destructor waiting on readDone_ cannot go on to destroy it
  // before this call returns.
  readDone_.notify_all();
}

// The index is not queued, so the registered count can no longer reach toRegister_; the failed
// state is what ends the load.
void AsyncFileLoader::onCancelled(fs::async::File*, fs::async::Request* request, void* userData) {
  Lock lock(lock_);
  request->release();
  inFlight_ = false;
  fail("block %u: the read failed", indexOf(userData));
}

void AsyncFileLoader::update() {
  switch (state()) {
    case kReading:
      registerQueued();
      break;
    case kResolving:
      resolveStep();
      break;
    case kFailed:
      // While a read is in flight closeFile leaves the file open, and a later update or the
      // destructor closes it.
      closeFile();
      break;
    default:
      break;
  }
}

void AsyncFileLoader::registerQueued() {
  std::uint32_t queued;
  {
    Lock lock(lock_);
    queued = queued_;
  }
  // The queue only grows, so the places below the count stay as they are
  // while the blocks are registered without the lock.
  while (processed_ < queued) {
    if (!registerBlock(queue_[processed_++])) return;
  }
  Lock lock(lock_);
  // Tested again because a callback may have failed the load during the registering. The count is
  // held against the blocks planned for reading, not all of them: with 5 blocks of which 2 were
  // loaded before, 3 are enough.
  if (state_ != kReading || processed_ < toRegister_) return;
  state_ = resolveReferences_ ? kResolving : kDone;
  closeFile();
}

bool AsyncFileLoader::registerBlock(std::uint32_t i) {
  Item& it = items_[i];
  ProviderBlock* block = it.block;
  // Registered meanwhile, by another loader or by a block of the same name.
  if (it.handle.isResolved()) {
    it.block = nullptr;
    it.readHere = false;
    destroyProviderBlock(block);
    return true;
  }
  // The slots are bound before the entry gets the block, so that a block reached through its name
  // no longer holds raw indexes.
  if (!bindSlots(i, block)) return false;
  ExtPointerEntry* entry = it.handle.entry();
  entry->setProvider(block);
  it.registered = true;
  if (relocate_ && form_ == Form::kDataFile && !relocateLoadedImage(*block)) {
    entry->detachProvider();
    it.registered = false;
    fail("block %u \"%s\": its image was refused", i, blockName(i));
    return false;
  }
  return true;
}

bool AsyncFileLoader::bindSlots(std::uint32_t i, ProviderBlock* block) {
  if (form_ == Form::kPlainFile) return true;
  ReferenceList list = header_.list(i);
  if (list.slotCount == 0) return true;
  if (!block->slots.setCapacity(list.slotCount, mem::PoolRef::null(), mem::ownCodeAddress()))
    return fail("no memory for the %u slots of block %u", list.slotCount, i), false;
  static_assert(kSlotSize == sizeof(std::uint64_t), "slots are read as 64-bit values");
  for (std::uint32_t s = 0; s < list.slotCount; ++s) {
    auto* at = static_cast<std::byte*>(block->data) + header_.slotOffset(i, s);
    std::uint64_t index;
    std::memcpy(&index, at, sizeof index);
    // In a reversed file index 1 arrives as 0x0100000000000000 and must be turned round before the
    // range test.
    if (swapped_) index = __builtin_bswap64(index);
    // The header check sees no block data, so the index can only be tested here: a list of 3 names
    // admits 0 to 2.
    if (index >= list.nameCount)
      return fail("block %u: slot %u names reference %llu of %u", i, s, static_cast<unsigned long long>(index),
                  list.nameCount),
             false;
    // The handle is built over the very bytes that held the index, which is why the index was
    // copied out first.
    auto* handle = new (at) ExtPointerData();
    block->slots.pushBack(handle);
    const char* name = header_.referenceName(i, static_cast<std::uint32_t>(index));
    handle->setName(name);
    if (handle->isEmpty()) return fail("block %u: reference \"%s\" cannot be entered", i, name), false;
  }
  return true;
}

// Whether the item's block is still the one its name stands for: game code
// may have replaced or unloaded it since.
bool AsyncFileLoader::stillRegistered(std::uint32_t i) const {
  const Item& it = items_[i];
  return it.registered && it.handle.entry()->provider() == it.block;
}

// Works on the block at cursor_ and gives its references loader one step per call, so the cost is
// spread over the owner's updates. cursor_ moves on only when that loader is done or the block is
// no longer the registered one.
void AsyncFileLoader::resolveStep() {
  while (cursor_ < itemCount_ && !stillRegistered(cursor_)) {
    // This loader was started for a block that has since been replaced or unloaded, so it is
    // dropped before anything steps it again.
    mem::deleteFromPool(items_[cursor_].references, getCommonPool(), mem::ownCodeAddress());
    items_[cursor_++].references = nullptr;
  }
  if (cursor_ >= itemCount_) {
    Lock lock(lock_);
    if (state_ == kResolving) state_ = kDone;
    return;
  }
  Item& it = items_[cursor_];
  if (!it.references) {
    it.references = new (MEM_NEW_IN(getCommonPool())) AsyncAutoPtrLoader(it.block, map_, nesting_);
    if (!it.references) return fail("no memory to load the references of block %u", cursor_);
  }
  it.references->step();
  if (it.references->getState() == AsyncAutoPtrLoader::kFailed)
    return fail("block %u \"%s\": a reference could not be loaded", cursor_, blockName(cursor_));
  if (it.references->getState() != AsyncAutoPtrLoader::kDone) return;
  mem::deleteFromPool(it.references, getCommonPool(), mem::ownCodeAddress());
  it.references = nullptr;
  ++cursor_;
}

void AsyncFileLoader::closeFile() {
  Lock lock(lock_);
  // Set even if the close itself has to wait, so that no new read follows the one in flight.
  closing_ = true;
  if (inFlight_ || !file_) return;
  file_->close();
  file_ = nullptr;
}

// Follows the chain of nested loads down to the one that is reading: if this file is resolving and
// its sub-loader is reading, the sub-loader is returned. Null means there is no read to wait for.
AsyncFileLoader* AsyncFileLoader::activeReader() {
  State s = state();
  if (s == kReading) return this;
  if (s != kResolving || cursor_ >= itemCount_) return nullptr;
  AsyncAutoPtrLoader* references = items_[cursor_].references;
  AsyncFileLoader* sub = references ? references->subLoader() : nullptr;
  return sub ? sub->activeReader() : nullptr;
}

// Pumps first, without the lock, for drivers that serve on this thread. The wait ends early on a
// queued block, a failure or an idle file, and otherwise after kWaitSlice, so callers must loop.
void AsyncFileLoader::waitForReads() {
  if (file_) file_->driver()->pump();
  Lock lock(lock_);
  readDone_.wait_for(lock, kWaitSlice, [this] { return queued_ > processed_ || state_ == kFailed || !inFlight_; });
}

void AsyncFileLoader::waitForProgress() {
  if (AsyncFileLoader* reader = activeReader()) reader->waitForReads();
}

// Also finishes a load that start has already begun. When activeReader finds nobody reading, the
// loop goes straight to the next update, which has work to do without a wait.
void AsyncFileLoader::loadSync() {
  if (state() == kCreated) start();
  for (;;) {
    update();
    State s = state();
    if (s == kDone || s == kFailed) return;
    if (AsyncFileLoader* reader = activeReader()) reader->waitForReads();
  }
}

// Goes through the name's entry rather than the item's block, so it also finds a block that
// another loader brought in. The size is the rounded one, and on false the outputs are left
// untouched.
bool AsyncFileLoader::getOwnBlock(void** data, std::uint32_t* size, std::uint32_t* rootOffset) {
  ExtPointerEntry* entry = hasOwn_ ? items_[own_].handle.entry() : nullptr;
  ProviderBlock* block = entry ? entry->resolveBlock() : nullptr;
  if (!block) return false;
  *data = block->data;
  *size = block->size;
  *rootOffset = block->rootOffset;
  return true;
}

// The array belongs to the block, not to this loader. Null means there is no own block; a block
// without references gives an empty array instead.
const cstl::ArrayRuntime<ExtPointerData*>* AsyncFileLoader::getOwnSlots() {
  ExtPointerEntry* entry = hasOwn_ ? items_[own_].handle.entry() : nullptr;
  ProviderBlock* block = entry ? entry->resolveBlock() : nullptr;
  return block ? &block->slots : nullptr;
}

}  // namespace datamng
