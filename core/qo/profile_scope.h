#pragma once

#include <cstdint>

#include "core/mem/code_address.h"

// Instrumented scopes and frame marks of the profiling stream.
namespace qo::profile {

// Only scopes at or below this level are recorded; nothing raises it.
inline constexpr int kDetailLevel = 1;

void enterScope(mem::CodeAddress addr);
void leaveScope();
void frameBegin();
void frameEnd();

// Placed on the stack of an instrumented place, keyed by its code address.
class Scope {
 public:
  Scope(mem::CodeAddress addr, int level) : addr_(level <= kDetailLevel ? addr : 0) {
    if (addr_) enterScope(addr_);
  }
  ~Scope() {
    if (addr_) leaveScope();
  }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  mem::CodeAddress addr_;
};

}  // namespace qo::profile
