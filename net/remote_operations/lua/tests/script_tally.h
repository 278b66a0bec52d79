#pragma once

// The script stub class of the test tally, as interface code writes one:
// tally:add(n [, resultsOnly]) sends, waits in a job and yields. The info
// record is the global "tallyInfo".
#include <lua.hpp>

#include <cstdint>
#include <new>

#include "core/mem/allocation.h"
#include "core/net/rpc/packet_writer.h"
#include "net/remote_operations/lua/remop_module.h"
#include "net/remote_operations/lua/script_jobs.h"
#include "net/remote_operations/pending_call.h"
#include "net/remote_operations/session_reply_reader.h"
#include "net/remote_operations/tests/tally_interface.h"
#include "script/lua/wrap/object_handle.h"

namespace remoptest {

inline constexpr std::int32_t kScriptTallyClass = 3;

inline void scriptTallyInfo(remop::InterfaceInfoRecord& out) {
  out = {kWellKnownKey, TallyStub::factory, kScriptTallyClass};
}

// add's result, read on the delivering thread, kept with the session.
class TotalSessionReader : public remop::SessionReplyReader {
 public:
  using SessionReplyReader::SessionReplyReader;
  std::uint8_t read(remop::PacketReader& reader) override {
    value = reader.readU32();
    return 0;
  }
  std::uint32_t value = 0;
};

inline int completeScriptTotal(lua_State* thread, remop::PendingCall* wait) {
  lua_pushnumber(thread, static_cast<TotalSessionReader*>(wait->replyReader)->value);
  remop::lua::freeScriptPendingCall(wait);
  return 1;
}

inline int scriptTallyAdd(lua_State* L) {
  auto* box = static_cast<lua::wrap::ObjectHandle*>(lua_touserdata(L, 1));
  auto* stub = static_cast<TallyStub*>(remop::lua::stubOf(box));
  if (!stub) return luaL_error(L, "no tally");
  std::uint8_t buffer[4];
  net::rpc::PacketWriter args(buffer, sizeof buffer);
  args.writeU32(static_cast<std::uint32_t>(luaL_checkinteger(L, 2)));
  remop::Session* session = stub->session();
  auto* reader = new (MEM_NEW_IN(*session->poolRef())) TotalSessionReader(session);
  remop::PendingCall* call = session->sendCall(stub, kAdd, reader, args);
  remop::lua::addWaitingJob(L, call, completeScriptTotal, static_cast<std::uint8_t>(luaL_optinteger(L, 3, 0)));
  return lua_yield(L, 0);
}

inline int scriptTallyRelease(lua_State* L) {
  remop::lua::releaseStubHolder(static_cast<lua::wrap::ObjectHandle*>(lua_touserdata(L, 1)));
  return 0;
}

// The class into its slot of the module, the info record as "tallyInfo".
inline void registerScriptTally(lua_State* L) {
  lua_createtable(L, 0, 2);
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, scriptTallyAdd);
  lua_setfield(L, -2, "add");
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, scriptTallyRelease);
  lua_setfield(L, -2, "__gc");
  remop::lua::setScriptClass(L, kScriptTallyClass);
  lua_pop(L, 1);
  lua_pushlightuserdata(L, reinterpret_cast<void*>(&scriptTallyInfo));
  lua_setglobal(L, "tallyInfo");
}

}  // namespace remoptest
