#pragma once

#include <atomic>
#include <cstdint>

#include "core/mem/pool.h"

namespace net::rpc {
class PacketWriter;
}

namespace remop {

class PacketReader;

// A counted string: one pointer to a block {count, pool, length, characters,
// NUL} in the pool it came from. A new handle shares the program's one empty
// block, made at start and released at exit.
class SharedBlock {
 public:
  SharedBlock();
  SharedBlock(const SharedBlock& other);
  SharedBlock& operator=(const SharedBlock& other);
  ~SharedBlock();

  // False when the pool gives no memory; the handle then keeps its text.
  bool assignString(const char* text, const mem::PoolRef& pool);
  // A varint length (its low 32 bits), then that many characters. False, with
  // the reader failed and the handle unchanged, when fewer bytes are left.
  bool readFrom(PacketReader& reader, const mem::PoolRef& pool);
  void writeTo(net::rpc::PacketWriter& writer) const;

  const char* c_str() const;
  std::uint32_t length() const;
  // Byte-wise, as strcmp.
  bool operator<(const SharedBlock& other) const;

 private:
  struct Block;
  static Block* empty();
  static Block* make(const char* text, std::uint32_t length, const mem::PoolRef& pool);
  static void release(Block* block);
  void adopt(Block* block);

  Block* block_;
};

}  // namespace remop
