#pragma once

#include <lua.hpp>

#include "online/np/manager/manager.h"

// The account answers of np.manager.Manager that come back as several results.
namespace bindings::accounts {

// The result and the two region values; nothing the script passed is written.
int getRegionInfo(lua_State* L, np::manager::Manager* self);
// (flag, age): the result and the two values, which start as the script's.
int getAccountRestrictionInfo(lua_State* L, np::manager::Manager* self);

}  // namespace bindings::accounts
