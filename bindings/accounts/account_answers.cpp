/*
 * Asks the manager through output variables and pushes its result and both values, three Lua
 * results even when the call reports failure.
 */
#include "bindings/accounts/account_answers.h"

#include <cstdint>

#include "bindings/scheme/scheme.h"

namespace bindings::accounts {

int getRegionInfo(lua_State* L, np::manager::Manager* self) {
  std::int32_t first = 0;
  std::int32_t second = 0;
  bool result = self->getRegionInfo(&first, &second);
  scheme::pushBool(L, result);
  scheme::pushSigned(L, first);
  scheme::pushSigned(L, second);
  return 3;
}

int getAccountRestrictionInfo(lua_State* L, np::manager::Manager* self) {
  // Both arguments are read before any push, since a push would shift what -2 and -1 refer to.
  bool restricted = scheme::toBool(L, -2);
  std::int32_t age = scheme::toInteger<std::int32_t>(L, -1);
  bool result = self->getAccountRestrictionInfo(&restricted, &age);
  scheme::pushBool(L, result);
  scheme::pushBool(L, restricted);
  scheme::pushSigned(L, age);
  return 3;
}

}  // namespace bindings::accounts
