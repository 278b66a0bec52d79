/*
 * Maps a private block, installs it as the calling thread's alternate signal stack, and on
 * destruction reinstates the former stack before unmapping the block.
 */
#include "core/thread/signal_stack.h"

#include <sys/mman.h>

namespace thread {

SignalStack::SignalStack() {
  void* block = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (block == MAP_FAILED) return;
  block_ = block;
  stack_t ss{};
  ss.ss_sp = block_;
  ss.ss_size = kSize;
  if (sigaltstack(&ss, &previous_) != 0) return;
  installed_ = true;
}

SignalStack::~SignalStack() {
  if (installed_) {
    stack_t restore = previous_;
    // Of the saved flags only the disabled mark is passed back.
    restore.ss_flags = (previous_.ss_flags & SS_DISABLE) ? SS_DISABLE : 0;
    sigaltstack(&restore, nullptr);
  }
  // Unmapped last, once the thread no longer points at it.
  if (block_) munmap(block_, kSize);
}

}  // namespace thread
