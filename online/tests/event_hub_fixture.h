/*
 * Records online events as text so that tests can compare whole sequences of them. EventHub puts
 * the event singleton into a deferred group, so an event waits there until drain() dispatches it
 * to the log. The constructor registers the group before the singleton joins it by name, and the
 * destructor goes the opposite way. Keep one EventHub at a time, since it creates and destroys a
 * singleton.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/orn/game_event_manager.h"
#include "core/net/rpc/groups/deferred_direct_call.h"
#include "core/net/rpc/manager.h"

namespace online_testing {

// Writes down each online event the hub hands on, as "name(arguments)".
struct EventLog : orn::GameEventHandler {
  void onNpScoreContextInitFinished(std::uint32_t context, bool ok) override {
    add("contextInit", context, ok);
  }
  void onNpScoreInitFinished(std::uint32_t context, np_ingame::ScoresTable* table, int failure) override {
    tables.push_back(table);
    // Runs during delivery and before the line is logged, so the callback can look at the table
    // while the event is being handled.
    if (onInit) onInit(table);
    add("init", context, failure);
  }
  void onNpScoreLocalUpdated(std::uint32_t context, bool ok, int index) override {
    add("localUpdated", context, ok, index);
  }
  void onNpScoreLocalSubmitted(std::uint32_t context, bool ok, int index) override {
    add("localSubmitted", context, ok, index);
  }
  void onNpScoreTableUpdated(std::uint32_t context, bool ok, int index) override {
    add("tableUpdated", context, ok, index);
  }
  void onNpTusWriteFinished(bool ok) override { add("tusWrite", ok); }
  void onNpTusReadFinished(const char* text) override { lines.push_back("tusRead(\"" + std::string(text) + "\")"); }

  template <typename... A>
  void add(const char* name, A... args) {
    // Flags become numbers: add("contextInit", 0, true) logs "contextInit(0,1)".
    std::string line = std::string(name) + "(";
    bool first = true;
    ((line += (first ? "" : ",") + std::to_string(args), first = false), ...);
    lines.push_back(line + ")");
  }

  std::vector<std::string> lines;
  // Plain pointers that hold no reference; drain() empties `lines` but not this list.
  std::vector<np_ingame::ScoresTable*> tables;  // as each init event delivered them
  void (*onInit)(np_ingame::ScoresTable*) = nullptr;
};

// The game's set-up of the hub: the singleton in the deferred group "toLua",
// drained by drain() as the level update does.
class EventHub {
 public:
  EventHub() {
    EXPECT_TRUE(manager_.registerGroup("toLua", &toLua_));
    EXPECT_TRUE(orn::GameEventManager::create());
    EXPECT_TRUE(orn::GameEventManager::get()->joinGroup("toLua"));
    orn::GameEventManager::get()->addHandler(&log);
  }
  ~EventHub() {
    orn::GameEventManager::destroy();
    manager_.unregisterGroup("toLua");
  }
  EventHub(const EventHub&) = delete;
  EventHub& operator=(const EventHub&) = delete;

  // The events delivered by this drain.
  std::vector<std::string> drain() {
    log.lines.clear();
    toLua_.dispatchPending();
    return log.lines;
  }

  EventLog log;

 private:
  net::rpc::Manager manager_{4, 65536};
  // Declared before toLua_, which takes its address when constructed.
  std::vector<std::uint8_t> storage_ = std::vector<std::uint8_t>(65536);
  net::rpc::groups::DeferredDirectCall toLua_{4, storage_.data(), 65536};
};

}  // namespace online_testing
