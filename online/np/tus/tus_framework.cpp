#include "online/np/tus/tus_framework.h"

namespace np::tus {

namespace {

constexpr char kThreadName[] = "tusTread";

}  // namespace

TusFramework::TusFramework()
    : thread::ThreadObject(thread::ThreadSettings(thread::Priority::current(), thread::StackSize(kStackSize)),
                           kThreadName) {}

TusFramework::~TusFramework() { join(); }

void TusFramework::run() {}

bool TusFramework::submit(TusRequest* request) {
  if (request) request->release();
  return false;
}

void TusFramework::update(float) {}

bool TusFramework::findStorageSlot(const common::User&, Access, std::int32_t* slot) const {
  if (slot) *slot = -1;
  return false;
}

}  // namespace np::tus
