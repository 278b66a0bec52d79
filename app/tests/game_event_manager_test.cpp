/*
 * Checks that the event hub hands events to its handlers in the order they were added and with
 * unchanged arguments, both by direct call and through queued remote calls. The event lists from
 * the header are macros, expanded here with different bodies into a recording handler and a table
 * of events. The arguments of a raised event and its expected text come from the same function of
 * type and position. The remote-call tests need an order: register the group, join the hub, queue
 * the calls, then drain the group, which is when the handlers run.
 */
#include "app/orn/game_event_manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/cstl/ref_object.h"
#include "core/net/rpc/buffer.h"
#include "core/net/rpc/groups/deferred_direct_call.h"
#include "core/net/rpc/manager.h"

namespace {

using Log = std::vector<std::string>;

// Distinct values per argument position, so that a swapped argument shows.
const char* const kTexts[] = {"zero", "", "two", "three", "four"};

// Picks a value from the parameter type T and its position i. At position 2 a text is "two", a
// pointer 0x3000, a bool true, a float 2.5 and an integer 102. The pointers are made-up addresses
// that may be printed and compared but not followed. kTexts has five entries, so a text can stand
// at positions 0 to 4 only.
template <typename T>
T sample(std::size_t i) {
  if constexpr (std::is_same_v<T, const char*>)
    return kTexts[i];
  else if constexpr (std::is_pointer_v<T>)
    return reinterpret_cast<T>(std::uintptr_t{0x1000} * (i + 1));
  else if constexpr (std::is_same_v<T, bool>)
    return i % 2 == 0;
  else if constexpr (std::is_floating_point_v<T>)
    return 0.5f + static_cast<float>(i);
  else
    return static_cast<T>(100 + i);
}

void put(std::ostream& out, const char* text) { out << (text ? "\"" + std::string(text) + "\"" : "null"); }
void put(std::ostream& out, bool v) { out << (v ? "true" : "false"); }
// The plus promotes the byte to int; a stream would otherwise print it as a character.
void put(std::ostream& out, std::uint8_t v) { out << +v; }
template <typename T>
void put(std::ostream& out, T* p) {
  out << static_cast<const void*>(p);
}
template <typename T>
requires std::is_arithmetic_v<T>
void put(std::ostream& out, T v) { out << v; }

// Builds the text form shared by the recorder and the expectations. The fold writes sep, then the
// argument, then sets sep to a comma, so 7 and true give (7,true) with no leading comma.
template <typename... A>
std::string describe(const char* name, A... args) {
  std::ostringstream out;
  out << name << "(";
  [[maybe_unused]] const char* sep = "";
  ((out << sep, put(out, args), sep = ","), ...);
  out << ")";
  return out.str();
}

template <typename Object, typename C, typename... P, std::size_t... I>
void raiseWith(Object& object, void (C::*operation)(P...), std::index_sequence<I...>) {
  (object.*operation)(sample<P>(I)...);
}
template <typename Object, typename C, typename... P>
void raise(Object& object, void (C::*operation)(P...)) {
  raiseWith(object, operation, std::index_sequence_for<P...>{});
}
// Only the parameter types of the operation matter here. The same sample calls as in raiseWith
// make the text equal to the log of a recorder that got the arguments unchanged.
template <typename C, typename... P, std::size_t... I>
std::string expectWith(const char* name, void (C::*)(P...), std::index_sequence<I...>) {
  return describe(name, sample<P>(I)...);
}
template <typename C, typename... P>
std::string expect(const char* name, void (C::*operation)(P...)) {
  return expectWith(name, operation, std::index_sequence_for<P...>{});
}

// Written before a list in parentheses, as in AFTER_COMMA args, this becomes a macro call: (a, b)
// turns into a comma followed by a, b, and () into nothing, so an event without arguments leaves
// no stray comma.
#define AFTER_COMMA(...) __VA_OPT__(, ) __VA_ARGS__
#define ALL_EVENTS(X)      \
  ORN_SIGNAL_EVENTS(X)     \
  ORN_GAME_EVENTS(X)       \
  ORN_VIDEO_EVENTS(X)      \
  ORN_NAVIGATION_EVENTS(X) \
  ORN_LOBBY_EVENTS(X)

// Writes every event it receives, with its arguments, to a shared log.
class Recorder : public orn::GameEventHandler {
 public:
  Recorder(Log& log, std::string tag) : log_(log), tag_(std::move(tag)) {}
#define RECORD(name, params, args) \
  void name params override { log_.push_back(tag_ + describe(#name AFTER_COMMA args)); }
  ALL_EVENTS(RECORD)
#undef RECORD

 private:
  Log& log_;
  std::string tag_;
};

struct Event {
  const char* name;
  std::function<void(orn::GameEventManager&)> raise;
  std::function<void(orn::GameEventHandler&)> raiseOnHandler;
  std::string expected;
};

std::vector<Event> allEvents() {
  std::vector<Event> events;
// The lambdas capture nothing, since the operation is fixed at compile time, so the table can be
// used with a hub or handler made later.
#define EVENT(name, params, args)                                                                        \
  events.push_back({#name, [](orn::GameEventManager& hub) { raise(hub, &orn::GameEventManager::name); }, \
                    [](orn::GameEventHandler& h) { raise(h, &orn::GameEventHandler::name); },            \
                    expect(#name, &orn::GameEventManager::name)});
  ALL_EVENTS(EVENT)
#undef EVENT
  return events;
}

// Counts two of the five lists; video, navigation and lobby events are left out. Adding an event
// to either of these two lists, or removing one, means changing the number below.
TEST(GameEventInterfaceTest, PrimaryTableHasItsEightyTwoOperations) {
  int count = 0;
#define COUNT(name, params, args) ++count;
  ORN_SIGNAL_EVENTS(COUNT)
  ORN_GAME_EVENTS(COUNT)
#undef COUNT
  EXPECT_EQ(count, 82);  // with the destructor, 83 slots
}

// A handler that overrides nothing takes every event and lets the hub go on
// to the handlers after it.
TEST(GameEventInterfaceTest, HandlerThatOverridesNothingAcceptsEveryEvent) {
  orn::GameEventManager hub;
  orn::GameEventHandler quiet;
  Log log;
  Recorder after(log, "after:");
  // quiet goes in first, so an event reaches after only if the hub carries on past a handler that
  // does nothing.
  ASSERT_TRUE(hub.addHandler(&quiet));
  ASSERT_TRUE(hub.addHandler(&after));
  for (const Event& e : allEvents()) {
    log.clear();
    e.raiseOnHandler(quiet);
    EXPECT_TRUE(log.empty()) << e.name;
    e.raise(hub);
    EXPECT_EQ(log, Log{"after:" + e.expected}) << e.name;
  }
}

// Each delete goes through a different base, whose pointer may differ from the address that new
// returned. Only a virtual destructor in that base runs ~Counted and frees the right block, so
// five deletes must count to five.
TEST(GameEventInterfaceTest, DeletingThroughAnyInterfaceDestroysTheWholeHandler) {
  struct Counted : orn::GameEventHandler {
    explicit Counted(int& d) : destroyed(d) {}
    ~Counted() override { ++destroyed; }
    int& destroyed;
  };
  int destroyed = 0;
  delete static_cast<widget::gui::SignalEventHandler*>(new Counted(destroyed));
  delete static_cast<video::VideoEventHandler*>(new Counted(destroyed));
  delete static_cast<widget::gui::NavigationWidgetExtendedEventsHandler*>(new Counted(destroyed));
  delete static_cast<net::lobby::SimplePagingLobbyListener*>(new Counted(destroyed));
  delete static_cast<orn::GameEventHandler*>(new Counted(destroyed));
  EXPECT_EQ(destroyed, 5);
}

TEST(GameEventManagerTest, EveryEventReachesEveryHandlerInOrderUnchanged) {
  orn::GameEventManager hub;
  Log log;
  Recorder a(log, "a:"), b(log, "b:");
  ASSERT_TRUE(hub.addHandler(&a));
  ASSERT_TRUE(hub.addHandler(&b));
  for (const Event& e : allEvents()) {
    log.clear();
    e.raise(hub);
    EXPECT_EQ(log, (Log{"a:" + e.expected, "b:" + e.expected})) << e.name;
  }
}

TEST(GameEventManagerTest, EventWithoutHandlersDoesNothing) {
  orn::GameEventManager hub;
  for (const Event& e : allEvents()) e.raise(hub);
  EXPECT_EQ(hub.handlerCount(), 0u);
}

TEST(GameEventManagerTest, HandlersAreHeldOnceAndRemovedInOrder) {
  orn::GameEventManager hub;
  Log log;
  Recorder a(log, "a:"), b(log, "b:"), c(log, "c:");
  EXPECT_TRUE(hub.addHandler(&a));
  // A second add of the same handler answers true but leaves one entry, so a single removal
  // empties the hub and the next one answers false.
  EXPECT_TRUE(hub.addHandler(&a));
  EXPECT_EQ(hub.handlerCount(), 1u);
  EXPECT_TRUE(hub.removeHandler(&a));
  EXPECT_EQ(hub.handlerCount(), 0u);
  EXPECT_FALSE(hub.removeHandler(&a));

  hub.addHandler(&a);
  hub.addHandler(&b);
  hub.addHandler(&c);
  EXPECT_TRUE(hub.removeHandler(&b));
  hub.onCheatPressed(3);
  EXPECT_EQ(log, (Log{"a:onCheatPressed(3)", "c:onCheatPressed(3)"}));
}

TEST(GameEventManagerTest, NullTheHubItselfAndAHandlerPastCapacityAreRefused) {
  orn::GameEventManager hub;
  EXPECT_FALSE(hub.addHandler(nullptr));
  // The hub is itself a handler, so the types allow this call; as one of its own handlers it would
  // pass an event to itself without end.
  EXPECT_FALSE(hub.addHandler(&hub));
  Log log;
  std::vector<std::unique_ptr<Recorder>> handlers;
  for (std::uint32_t i = 0; i <= orn::GameEventManager::kMaxHandlers; ++i)
    handlers.push_back(std::make_unique<Recorder>(log, std::to_string(i) + ":"));
  for (std::uint32_t i = 0; i < orn::GameEventManager::kMaxHandlers; ++i)
    EXPECT_TRUE(hub.addHandler(handlers[i].get()));
  EXPECT_FALSE(hub.addHandler(handlers.back().get()));
  EXPECT_EQ(hub.handlerCount(), orn::GameEventManager::kMaxHandlers);
  hub.onBGMusicChanged();
  EXPECT_EQ(log.size(), orn::GameEventManager::kMaxHandlers);
  // The recorder added last has index kMaxHandlers - 1, so the 31 here also fixes the capacity at
  // 32.
  EXPECT_EQ(log.back(), "31:onBGMusicChanged()");

  hub.removeHandler(handlers[0].get());
  EXPECT_TRUE(hub.addHandler(handlers.back().get()));
}

// Logs its name for onCheatPressed and then runs its action.
class Scripted : public orn::GameEventHandler {
 public:
  Scripted(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
  void onCheatPressed(int cheat) override {
    log_.push_back(name_ + std::to_string(cheat));
    // The entry is logged first, so events raised inside the action appear after it. The action
    // stays set and runs again on later events, so one that raises the same event needs a check to
    // stop.
    if (action) action(cheat);
  }
  std::function<void(int)> action;

 private:
  Log& log_;
  std::string name_;
};

// Each case starts with a, b and c in a fresh hub and d outside, and raises event 1. A handler
// added during the fan-out still gets the running event, one removed before its turn does not, and
// removing one already called must not make the hub skip the next.
TEST(GameEventManagerTest, ChangesDuringAFanOutMissNoHandler) {
  struct Case {
    const char* what;
    std::function<void(orn::GameEventManager&, Scripted&, Scripted&, Scripted&, Scripted&)> arrange;
    Log want;
  };
  const Case cases[] = {
      {"b adds d",
       [](auto& hub, auto&, auto& b, auto&, auto& d) { b.action = [&](int) { hub.addHandler(&d); }; },
       {"a1", "b1", "c1", "d1"}},
      {"b removes itself",
       [](auto& hub, auto&, auto& b, auto&, auto&) { b.action = [&](int) { hub.removeHandler(&b); }; },
       {"a1", "b1", "c1"}},
      {"b removes a",
       [](auto& hub, auto& a, auto& b, auto&, auto&) { b.action = [&](int) { hub.removeHandler(&a); }; },
       {"a1", "b1", "c1"}},
      {"a removes c",
       [](auto& hub, auto& a, auto&, auto& c, auto&) { a.action = [&](int) { hub.removeHandler(&c); }; },
       {"a1", "b1"}},
      {"b raises again and removes itself inside",
       [](auto& hub, auto&, auto& b, auto&, auto&) {
         // Removed before the nested raise, b gets no second event: a2 and c2 are logged inside,
         // then the outer event goes on to c1. The guard would end the recursion if b were called
         // again.
         b.action = [&](int cheat) {
           if (cheat != 1) return;
           hub.removeHandler(&b);
           hub.onCheatPressed(2);
         };
       },
       {"a1", "b1", "a2", "c2", "c1"}},
  };
  for (const Case& c : cases) {
    orn::GameEventManager hub;
    Log log;
    Scripted a(log, "a"), b(log, "b"), cc(log, "c"), d(log, "d");
    hub.addHandler(&a);
    hub.addHandler(&b);
    hub.addHandler(&cc);
    c.arrange(hub, a, b, cc, d);
    hub.onCheatPressed(1);
    EXPECT_EQ(log, c.want) << c.what;
  }
}

const char* const kRpcNames[] = {"onDeviceLost",
                                 "onDeviceRestored",
                                 "onNpScoreContextInitFinished",
                                 "onNpScoreInitFinished",
                                 "onNpScoreLocalUpdated",
                                 "onNpScoreLocalSubmitted",
                                 "onNpScoreTableUpdated",
                                 "onNpTusWriteFinished",
                                 "onNpTusReadFinished",
                                 "onAllMachinesAreLoaded",
                                 "onLobbyDeactivated",
                                 "onPSNConnect",
                                 "onMPGameInitAndStartGame",
                                 "onNetworkDisconnect",
                                 "onSystemMenuOpen",
                                 "onSystemMenuClose"};

// The game's set-up: a manager with the deferred group "toLua", which the hub joins.
class GameEventRpcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(manager.registerGroup("toLua", &toLua));
    ASSERT_TRUE(hub.joinGroup("toLua"));
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the hub leaves while the group is still registered.
    hub.leaveGroup();
    manager.unregisterGroup("toLua");
  }

  // Members are destroyed from last to first, so the hub goes before the group, and the group
  // before the storage it works in. Keep this order of declaration.
  net::rpc::Manager manager{4, 16384};
  std::vector<std::uint8_t> storage = std::vector<std::uint8_t>(16384);
  net::rpc::groups::DeferredDirectCall toLua{4, storage.data(), 16384};
  orn::GameEventManager hub;
  net::rpc::ManagerBuffer& buffer = net::rpc::ManagerBuffer::instance();
};

TEST_F(GameEventRpcTest, MethodsHaveTheirIndicesInTableOrder) {
  ASSERT_EQ(hub.methodCount(), 16u);
  for (std::uint32_t i = 0; i < 16; ++i) {
    net::rpc::Method* m = hub.findMethod(i);
    ASSERT_NE(m, nullptr) << i;
    EXPECT_STREQ(m->name(), kRpcNames[i]);
  }
  // The hub is the first to join the group and gets id 1, the same id under which the singleton
  // test looks it up.
  EXPECT_EQ(hub.id(), 1);
}

// All sixteen calls are queued while the hub has no handler. The recorder is added afterwards and
// still gets them in call order, so the handlers are chosen at the drain and not at the call.
TEST_F(GameEventRpcTest, QueuedEventsReachTheHandlersRegisteredAtTheDrain) {
  auto* table = reinterpret_cast<np_ingame::ScoresTable*>(std::uintptr_t{0x5000});
  EXPECT_TRUE(hub.rpcOnDeviceLost.call(buffer));
  EXPECT_TRUE(hub.rpcOnDeviceRestored.call(buffer));
  EXPECT_TRUE(hub.rpcOnNpScoreContextInitFinished.call(7, true, buffer));
  EXPECT_TRUE(hub.rpcOnNpScoreInitFinished.call(8, {table}, -3, {}, buffer));
  EXPECT_TRUE(hub.rpcOnNpScoreLocalUpdated.call(9, false, 4, buffer));
  EXPECT_TRUE(hub.rpcOnNpScoreLocalSubmitted.call(10, true, 5, buffer));
  EXPECT_TRUE(hub.rpcOnNpScoreTableUpdated.call(11, false, -6, buffer));
  EXPECT_TRUE(hub.rpcOnNpTusWriteFinished.call(true, buffer));
  EXPECT_TRUE(hub.rpcOnNpTusReadFinished.call(nullptr, buffer));
  EXPECT_TRUE(hub.rpcOnAllMachinesAreLoaded.call(buffer));
  EXPECT_TRUE(hub.rpcOnLobbyDeactivated.call(buffer));
  EXPECT_TRUE(hub.rpcOnPSNConnect.call(false, buffer));
  EXPECT_TRUE(hub.rpcOnMPGameInitAndStartGame.call(buffer));
  EXPECT_TRUE(hub.rpcOnNetworkDisconnect.call("timed out", buffer));
  EXPECT_TRUE(hub.rpcOnSystemMenuOpen.call(buffer));
  EXPECT_TRUE(hub.rpcOnSystemMenuClose.call(buffer));

  Log log;
  Recorder r(log, "");
  hub.addHandler(&r);
  toLua.dispatchPending();
  // The entry with the pointer is built by describe, since the printed form of an address depends
  // on the platform.
  const Log want = {"onDeviceLost()",
                    "onDeviceRestored()",
                    "onNpScoreContextInitFinished(7,true)",
                    describe("onNpScoreInitFinished", 8u, table, -3),
                    "onNpScoreLocalUpdated(9,false,4)",
                    "onNpScoreLocalSubmitted(10,true,5)",
                    "onNpScoreTableUpdated(11,false,-6)",
                    "onNpTusWriteFinished(true)",
                    "onNpTusReadFinished(null)",
                    "onAllMachinesAreLoaded()",
                    "onLobbyDeactivated()",
                    "onPSNConnect(false)",
                    "onMPGameInitAndStartGame()",
                    "onNetworkDisconnect(\"timed out\")",
                    "onSystemMenuOpen()",
                    "onSystemMenuClose()"};
  EXPECT_EQ(log, want);
  EXPECT_EQ(toLua.fillOffset(), 0u);
}

TEST_F(GameEventRpcTest, EventsRaisedOnOtherThreadsReachHandlersOnTheDrainingThread) {
  Log log;
  Recorder r(log, "");
  hub.addHandler(&r);
  const std::thread::id main = std::this_thread::get_id();
  std::vector<std::thread::id> seenOn;
  struct ThreadCheck : orn::GameEventHandler {
    std::vector<std::thread::id>& seen;
    explicit ThreadCheck(std::vector<std::thread::id>& s) : seen(s) {}
    void onPSNConnect(bool) override { seen.push_back(std::this_thread::get_id()); }
  } check(seenOn);
  hub.addHandler(&check);

  // These calls only queue. Joining the thread before the drain means that all 50 are in the group
  // by then and that nothing is added during it.
  std::thread raiser([&] {
    for (int i = 0; i < 50; ++i) hub.rpcOnPSNConnect.call(i % 2 == 0, buffer);
  });
  raiser.join();
  toLua.dispatchPending();
  ASSERT_EQ(log.size(), 50u);
  EXPECT_EQ(log[1], "onPSNConnect(false)");
  for (std::thread::id id : seenOn) EXPECT_EQ(id, main);
}

TEST_F(GameEventRpcTest, ACountedObjectHeldByTheInitCallIsReleasedOnceTheHandlersHaveIt) {
  struct Held : cstl::RefObject {
    explicit Held(bool* gone) : gone(gone) {}
    ~Held() override { *gone = true; }
    bool* gone;
  };
  // Copies the flag at the moment of delivery. goneThen starts as true, so the test also fails if
  // the event does not arrive.
  struct AtDelivery : orn::GameEventHandler {
    void onNpScoreInitFinished(std::uint32_t, np_ingame::ScoresTable*, int) override { goneThen = *gone; }
    bool* gone = nullptr;
    bool goneThen = true;
  } seen;
  bool gone = false;
  seen.gone = &gone;
  hub.addHandler(&seen);
  auto* held = new Held(&gone);
  held->addRef();  // the call's reference
  auto* table = reinterpret_cast<np_ingame::ScoresTable*>(std::uintptr_t{0x5000});
  // The queued call takes over the reference added above, so the test must not release it. The
  // object has to survive both the queueing and the delivery, and goes once the drain is done with
  // the call.
  ASSERT_TRUE(hub.rpcOnNpScoreInitFinished.call(0, {table}, 0, {static_cast<cstl::RefObject*>(held)}, buffer));
  EXPECT_FALSE(gone);
  toLua.dispatchPending();
  EXPECT_FALSE(seen.goneThen);
  EXPECT_TRUE(gone);
}

// destroy() has to take the hub out of the group, or id 1 would still lead to a deleted object.
// The group and its storage are locals that outlive the hub.
TEST(GameEventManagerSingletonTest, CreatedOnceAndOutOfItsGroupWhenDestroyed) {
  std::vector<std::uint8_t> storage(256);
  net::rpc::groups::DeferredDirectCall group(1, storage.data(), 256);
  EXPECT_FALSE(orn::GameEventManager::exists());
  ASSERT_TRUE(orn::GameEventManager::create());
  orn::GameEventManager* hub = orn::GameEventManager::get();
  ASSERT_TRUE(hub->joinGroup(group));
  EXPECT_EQ(group.getMember(1), hub);
  orn::GameEventManager::destroy();
  EXPECT_FALSE(orn::GameEventManager::exists());
  EXPECT_EQ(group.getMember(1), nullptr);
}

}  // namespace
