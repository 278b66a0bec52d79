/*
 * Serves data blocks from the system default pool and passes the caller's address along with each
 * request. Size 0 bypasses the pool and yields the address of one static buffer, which the
 * reallocating and freeing functions recognise and keep away from the pool. Plain and aligned
 * blocks carry different kinds, so each must go back through the free function that matches its
 * allocation.
 */
#include "datacompile/block/block.h"

#include <cstring>

#include "core/mem/allocation.h"

namespace datacompile {

namespace {
alignas(16) unsigned char gEmptyBlock[16];
}

bool isSharedEmptyBlock(const void* block) { return block == gEmptyBlock; }

void* allocBlock(std::size_t size, mem::CodeAddress addr) {
  if (size == 0) return gEmptyBlock;
  return mem::systemDefaultPool()->allocate(size, 16, addr, mem::kKindData16);
}

void* allocZeroed(std::size_t count, std::size_t size, mem::CodeAddress addr) {
  std::size_t bytes = mem::arrayBytes(count, size);
  void* p = allocBlock(bytes, addr);
  // Skips the fill when the pool gave nothing or when p is the shared empty block.
  if (p && bytes) std::memset(p, 0, bytes);
  return p;
}

void* allocBlockAligned(std::size_t alignment, std::size_t size, mem::CodeAddress addr) {
  if (size == 0) return gEmptyBlock;
  return mem::systemDefaultPool()->allocate(size, alignment, addr, mem::kKindDataAligned);
}

void* reallocBlock(void* block, std::size_t size, mem::CodeAddress addr) {
  // The shared block never came from the pool, so the pool is given null in its place.
  if (isSharedEmptyBlock(block)) block = nullptr;
  if (size == 0) {
    freeBlock(block, addr);
    return gEmptyBlock;
  }
  return mem::systemDefaultPool()->reallocate(block, size, 16, addr, mem::kKindData16);
}

void freeBlock(void* block, mem::CodeAddress addr) {
  if (isSharedEmptyBlock(block)) return;
  mem::systemDefaultPool()->free(block, addr, mem::kKindData16);
}

void freeBlockAligned(void* block, mem::CodeAddress addr) {
  if (isSharedEmptyBlock(block)) return;
  mem::systemDefaultPool()->free(block, addr, mem::kKindDataAligned);
}

char* copyString(const char* text, mem::CodeAddress addr) {
  // The terminator is counted, so "hello" takes 6 bytes; text must not be null, as strlen reads
  // it.
  std::size_t n = std::strlen(text) + 1;
  auto* p = static_cast<char*>(mem::systemDefaultPool()->allocate(n, 1, addr, mem::kKindData16));
  if (p) std::memcpy(p, text, n);
  return p;
}

char* copyStringTagged(const char* text, mem::CodeAddress addr) {
  std::size_t n = std::strlen(text) + 1;
  auto* p = static_cast<char*>(mem::allocateArray(n, mem::kPool, addr, mem::getSystemDefaultPool(), 16));
  if (p) std::memcpy(p, text, n);
  return p;
}

}  // namespace datacompile
