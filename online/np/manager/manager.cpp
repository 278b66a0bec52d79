/*
 * Writes fixed answers through whichever pointers are not null, so a caller may ask for one value
 * alone.
 */
#include "online/np/manager/manager.h"

namespace np::manager {

namespace {

// Constant-initialised, so constructors of other static objects can already read it.
constinit const common::User kNobody{};

}  // namespace

const common::User& Manager::currentUser() { return kNobody; }

bool Manager::getRegionInfo(std::int32_t* first, std::int32_t* second) const {
  if (first) *first = 1;
  if (second) *second = 0;
  return true;
}

bool Manager::getAccountRestrictionInfo(bool* restricted, std::int32_t* value) const {
  if (restricted) *restricted = false;
  if (value) *value = 0;
  return true;
}

}  // namespace np::manager
