/*
 * Keeps a string and its header in one pool allocation and shares it between handles through an
 * atomic count. make returns a block with a count of one, which adopt moves into a handle while
 * dropping that handle's count on its old block; the release that takes the count to zero frees
 * the storage. The characters stay as make wrote them, and a handle's block pointer is not null,
 * since a default handle points at a shared empty block.
 */
#include "net/remote_operations/shared_block.h"

#include <cstring>
#include <new>
#include <utility>

#include "core/mem/allocation.h"
#include "core/net/rpc/packet_writer.h"
#include "net/remote_operations/packet_reader.h"

namespace remop {

struct SharedBlock::Block {
  std::atomic<std::uint32_t> refCount;
  mem::PoolRef pool;
  std::uint32_t length;

  char* text() { return reinterpret_cast<char*>(this + 1); }
};

SharedBlock::Block* SharedBlock::make(const char* text, std::uint32_t length, const mem::PoolRef& pool) {
  // Header, characters and NUL go into a single request: a text of 5 takes sizeof(Block) + 6
  // bytes.
  void* storage =
      mem::allocateArray(sizeof(Block) + length + 1, mem::kPool, mem::ownCodeAddress(), pool, alignof(Block));
  if (!storage) return nullptr;
  Block* block = new (storage) Block{{1}, pool, length};
  if (length) std::memcpy(block->text(), text, length);
  block->text()[length] = '\0';
  return block;
}

void SharedBlock::release(Block* block) {
  // Acquire-release, so the thread that frees the block sees what the others did with it before
  // they let go.
  if (block->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // The block's own reference may be the pool's last one.
  mem::PoolRef pool = std::move(block->pool);
  block->~Block();
  mem::deallocate(block, pool, mem::ownCodeAddress(), mem::kKindArray);
}

SharedBlock::Block* SharedBlock::empty() {
  // Built by the first handle, which start-up makes below, and released at exit.
  struct Holder {
    Holder() : block(make("", 0, mem::getSystemDefaultPool())) {
      if (!block) throw mem::BadAllocation();
    }
    ~Holder() { release(block); }
    Block* block;
  };
  static Holder holder;
  return holder.block;
}

namespace {
// Makes the empty block during static initialization. Its holder is finished first and so is
// destroyed after this handle.
const SharedBlock startUpEmpty;
}

SharedBlock::SharedBlock() : block_(empty()) { block_->refCount.fetch_add(1, std::memory_order_relaxed); }

SharedBlock::SharedBlock(const SharedBlock& other) : block_(other.block_) {
  block_->refCount.fetch_add(1, std::memory_order_relaxed);
}

SharedBlock& SharedBlock::operator=(const SharedBlock& other) {
  if (block_ == other.block_) return *this;
  // adopt takes over a count and adds none, so the new one is taken here.
  other.block_->refCount.fetch_add(1, std::memory_order_relaxed);
  adopt(other.block_);
  return *this;
}

SharedBlock::~SharedBlock() { release(block_); }

void SharedBlock::adopt(Block* block) {
  Block* old = block_;
  block_ = block;
  release(old);
}

bool SharedBlock::assignString(const char* text, const mem::PoolRef& pool) {
  const std::size_t length = std::strlen(text);
  // Keeps the size that make adds up within kMaxRequest.
  if (length > mem::kMaxRequest - sizeof(Block) - 1) return false;
  Block* block = make(text, static_cast<std::uint32_t>(length), pool);
  if (!block) return false;
  adopt(block);
  return true;
}

bool SharedBlock::readFrom(PacketReader& reader, const mem::PoolRef& pool) {
  const auto length = static_cast<std::uint32_t>(reader.readVarint64());
  // Checked against the packet before make, so an oversized length allocates nothing.
  const std::uint8_t* bytes = reader.readBytes(length);
  if (!bytes) return false;
  Block* block = make(reinterpret_cast<const char*>(bytes), length, pool);
  if (!block) return false;
  adopt(block);
  return true;
}

void SharedBlock::writeTo(net::rpc::PacketWriter& writer) const {
  writer.writeVarUInt64(block_->length);
  writer.writeBytes(block_->text(), block_->length);
}

const char* SharedBlock::c_str() const { return block_->text(); }

std::uint32_t SharedBlock::length() const { return block_->length; }

bool SharedBlock::operator<(const SharedBlock& other) const { return std::strcmp(c_str(), other.c_str()) < 0; }

}  // namespace remop
