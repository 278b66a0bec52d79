#pragma once

#include <cstdint>

#include "app/ornp/sorted_handler.h"
#include "core/mem/pool.h"

namespace vel {
class COMMAND_LINE;
}

namespace ornp {

class HDL_CMD_MANAGER;
class HDL_CMD_MANAGER_COLLECTION;

using CmdManagerList = SortedExclusiveBidirectionalList<HDL_CMD_MANAGER, HDL_CMD_MANAGER_COLLECTION>;

// Answers of a console command.
inline constexpr std::int32_t kCmdDone = 0;
inline constexpr std::int32_t kCmdRefused = 1;  // wrong arguments, wrong state or failure
inline constexpr std::int32_t kCmdNotMine = 2;

// Base of every subsystem's console-command handler, asked in ascending order key.
class HDL_CMD_MANAGER : public detail::SortedHandler<HDL_CMD_MANAGER, HDL_CMD_MANAGER_COLLECTION> {
 public:
  HDL_CMD_MANAGER(std::uint32_t order, HDL_CMD_MANAGER_COLLECTION* collection);
  virtual ~HDL_CMD_MANAGER();

  // Every handler hears of every command before and after it runs.
  virtual void OnBeforeCommand(const char* text);
  // The command's name and its tokens (token 0 is the name, so a command
  // with two arguments has a count of 3).
  virtual std::int32_t ExecuteCommand(const char* name, const vel::COMMAND_LINE& cmd);
  virtual void OnAfterCommand(std::int32_t result);

  // Hands the handler to its collection, which deletes it into pool (where it
  // must have come from) if it is still registered when the collection goes.
  // Handlers not handed over belong to someone else and are only let go.
  void SetOwnedByCollection(const mem::PoolRef& pool) { ownerPool_ = pool; }

  HDL_CMD_MANAGER_COLLECTION* GetCollection() const { return collection_; }

 private:
  friend class HDL_CMD_MANAGER_COLLECTION;
  HDL_CMD_MANAGER_COLLECTION* collection_;
  mem::PoolRef ownerPool_;
};

class HDL_CMD_MANAGER_COLLECTION : public detail::SortedCollection<HDL_CMD_MANAGER, HDL_CMD_MANAGER_COLLECTION> {
 public:
  virtual ~HDL_CMD_MANAGER_COLLECTION();

  // Splits the line at blanks (double quotes keep blanks) and dispatches it:
  // kCmdNotMine for no text or no token, kCmdDone for an empty text.
  std::int32_t Execute(const char* text);
  // Offers the command to each handler until one answers done or refused;
  // kCmdNotMine when none does.
  std::int32_t Dispatch(const char* text, const char* name, const vel::COMMAND_LINE& cmd);
};

HDL_CMD_MANAGER_COLLECTION* getCmdManagerCollection();
bool createCmdManagerCollection();
void destroyCmdManagerCollection();

}  // namespace ornp
