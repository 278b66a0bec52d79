#pragma once

#include <cstddef>

#include "core/mem/code_address.h"

// Blocks of loaded data on the system default pool. Size 0 gives one shared
// empty block, and freeing that block does nothing.
namespace datacompile {

void* allocBlock(std::size_t size, mem::CodeAddress addr = MEM_CALLER_ADDRESS());
void* allocZeroed(std::size_t count, std::size_t size, mem::CodeAddress addr = MEM_CALLER_ADDRESS());
void* allocBlockAligned(std::size_t alignment, std::size_t size, mem::CodeAddress addr = MEM_CALLER_ADDRESS());
void* reallocBlock(void* block, std::size_t size, mem::CodeAddress addr = MEM_CALLER_ADDRESS());
void freeBlock(void* block, mem::CodeAddress addr = MEM_CALLER_ADDRESS());
void freeBlockAligned(void* block, mem::CodeAddress addr = MEM_CALLER_ADDRESS());
// Null when the pool refuses.
char* copyString(const char* text, mem::CodeAddress addr = MEM_CALLER_ADDRESS());
char* copyStringTagged(const char* text, mem::CodeAddress addr = MEM_CALLER_ADDRESS());

bool isSharedEmptyBlock(const void* block);

}  // namespace datacompile
