/*
 * Turns a console line into tokens and offers it to the handlers in order. Each dispatch makes
 * three separate walks: announce the text, look for a taker, then report the answer.
 */
#include "app/ornp/hdl_cmd_manager.h"

#include "app/ornp/global_collection.h"
#include "app/vel/command_line.h"

namespace ornp {

namespace {
HDL_CMD_MANAGER_COLLECTION* gCollection = nullptr;
}

HDL_CMD_MANAGER::HDL_CMD_MANAGER(std::uint32_t order, HDL_CMD_MANAGER_COLLECTION* collection)
    : SortedHandler(order), collection_(collection) {
  join(this, collection_);
}

HDL_CMD_MANAGER::~HDL_CMD_MANAGER() { leave(this, collection_); }

void HDL_CMD_MANAGER::OnBeforeCommand(const char*) {}
std::int32_t HDL_CMD_MANAGER::ExecuteCommand(const char*, const vel::COMMAND_LINE&) { return kCmdNotMine; }
void HDL_CMD_MANAGER::OnAfterCommand(std::int32_t) {}

// Always from the head: a handler's destructor may take others with it.
HDL_CMD_MANAGER_COLLECTION::~HDL_CMD_MANAGER_COLLECTION() {
  while (HDL_CMD_MANAGER* h = list_.head()) {
    if (h->ownerPool_) {
      // Copied out first, because the handler that holds this reference is destroyed by the next
      // call.
      mem::PoolRef pool = h->ownerPool_;
      mem::deleteFromPool(h, pool, mem::ownCodeAddress());
    } else {
      // The handler outlives the collection, so its destructor must find null here and not reach
      // back into a dead list.
      h->collection_ = nullptr;
      list_.erase(list_.find(h));
    }
  }
}

std::int32_t HDL_CMD_MANAGER_COLLECTION::Execute(const char* text) {
  // Neither a null nor an empty text reaches the handlers, not even their before and after calls.
  if (!text) return kCmdNotMine;
  if (!*text) return kCmdDone;
  vel::COMMAND_LINE cmd(text, ' ', '"');
  if (cmd.Count() == 0) return kCmdNotMine;
  return Dispatch(text, cmd.GetArg(0, true), cmd);
}

std::int32_t HDL_CMD_MANAGER_COLLECTION::Dispatch(const char* text, const char* name, const vel::COMMAND_LINE& cmd) {
  detail::walk(list_, [&](HDL_CMD_MANAGER* h) { h->OnBeforeCommand(text); });
  std::int32_t answer = kCmdNotMine;
  detail::walkUntil(list_, [&](HDL_CMD_MANAGER* h) {
    std::int32_t a = h->ExecuteCommand(name, cmd);
    // An unexpected answer such as 7 passes the command on like kCmdNotMine and is not returned.
    if (a != kCmdDone && a != kCmdRefused) return false;
    answer = a;
    return true;
  });
  // Runs even when nobody took the command; handlers then hear kCmdNotMine.
  detail::walk(list_, [&](HDL_CMD_MANAGER* h) { h->OnAfterCommand(answer); });
  return answer;
}

HDL_CMD_MANAGER_COLLECTION* getCmdManagerCollection() { return gCollection; }
bool createCmdManagerCollection() { return detail::createGlobal(gCollection); }
void destroyCmdManagerCollection() { detail::destroyGlobal(gCollection); }

}  // namespace ornp
