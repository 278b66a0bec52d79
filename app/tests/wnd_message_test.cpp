/*
 * Checks how a chain of window-message handlers combines their answers, and how it copes with
 * handlers that join or leave while a message is on its way. Each probe logs its letter when
 * called and returns a preset answer, so the log shows how far a message travelled and the result
 * shows whose value was kept. Activation, queries and the deletion of the chain before its
 * handlers are tested with the same probe.
 */
#include "app/ornp/hdl_wnd_message.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using ornp::HDL_WND_MESSAGE;
using ornp::HDL_WND_MESSAGE_COLLECTION;

struct Probe : HDL_WND_MESSAGE {
  Probe(std::string& l, char i, std::int32_t a, HDL_WND_MESSAGE_COLLECTION* c)
      : HDL_WND_MESSAGE(c), log(l), id(i), answer(a) {}
  std::int32_t OnWndMessage(const platform::window::Message& msg, ornp::WindowResult* result) override {
    log += id;
    lastMessage = msg.message;
    // Copied first, because the action below may delete the probe and this member with it.
    std::int32_t a = answer;
    // The letter doubles as the result value, so a test can tell which handler wrote last.
    if (a == ornp::kWndHandled || a == ornp::kWndFinal) *result = id;
    if (then) {
      auto act = std::move(then);
      then = nullptr;
      act();  // may destroy this probe: nothing of it is touched after
    }
    return a;
  }
  bool OnQuery(std::uint32_t value) override { return value == static_cast<std::uint32_t>(id); }
  void OnAppActivate() override { log += '+'; }
  void OnAppDeactivate() override { log += '-'; }
  std::string& log;
  char id;
  std::int32_t answer;
  std::uint32_t lastMessage = 0;
  std::function<void()> then;
};

TEST(WndMessageTest, ChainAnswers) {
  struct Case {
    std::vector<std::int32_t> answers;
    std::string seen;
    std::int32_t answer;
    ornp::WindowResult result;
  };
  // The answers belong to handlers a, b, c in turn. 0 and 1 let the message go on, and a later 1
  // overwrites the result: {1, 0, 1} ends with 'c'. 2 and 3 stop the walk, so in {0, 2, 3} c is
  // not reached. 7 is an answer outside the known set: it neither stops the message nor counts as
  // handled.
  const Case cases[] = {
      {{}, "", ornp::kWndNotHandled, 0},
      {{1, 0, 1}, "abc", ornp::kWndHandled, 'c'},
      {{0, 2, 3}, "ab", ornp::kWndDefault, 0},
      {{1, 3}, "ab", ornp::kWndFinal, 'b'},
      {{0, 0}, "ab", ornp::kWndNotHandled, 0},
      {{7, 1}, "ab", ornp::kWndHandled, 'b'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seen);
    HDL_WND_MESSAGE_COLLECTION chain;
    std::string log;
    // Declared after the chain and the log, so the probes are destroyed first and leave a chain
    // that still exists.
    std::vector<std::unique_ptr<Probe>> probes;
    for (std::size_t i = 0; i < c.answers.size(); ++i)
      probes.push_back(std::make_unique<Probe>(log, static_cast<char>('a' + i), c.answers[i], &chain));
    ornp::WindowResult result = 0;
    platform::window::Message msg{0, platform::window::WM_KEYDOWN, 0x7A, 0};
    EXPECT_EQ(chain.Dispatch(msg, &result), c.answer);
    EXPECT_EQ(log, c.seen);
    EXPECT_EQ(result, c.result);
  }
}

TEST(WndMessageTest, HandlerJoiningDuringDispatchSeesTheMessage) {
  HDL_WND_MESSAGE_COLLECTION chain;
  std::string log;
  Probe a(log, 'a', 0, &chain);
  std::unique_ptr<Probe> late;
  // The new handler goes behind a, where the walk has yet to come, so it gets the same message.
  a.then = [&] { late = std::make_unique<Probe>(log, 'L', 0, &chain); };
  ornp::WindowResult result = 0;
  chain.Dispatch({0, platform::window::WM_CLOSE, 0, 0}, &result);
  EXPECT_EQ(log, "aL");
  EXPECT_EQ(late->lastMessage, platform::window::WM_CLOSE);
}

TEST(WndMessageTest, HandlerLeavingDuringDispatch) {
  HDL_WND_MESSAGE_COLLECTION chain;
  std::string log;
  auto* a = new Probe(log, 'a', 1, &chain);
  auto* b = new Probe(log, 'b', 0, &chain);
  Probe c(log, 'c', 0, &chain);
  // Both a and b delete themselves while being called; the walk must still reach c, and a's answer
  // must survive its deletion.
  a->then = [a] { delete a; };
  b->then = [b] { delete b; };
  ornp::WindowResult result = 0;
  EXPECT_EQ(chain.Dispatch({0, platform::window::WM_SIZE, 0, 0}, &result), ornp::kWndHandled);
  EXPECT_EQ(log, "abc");
  EXPECT_EQ(chain.count(), 1u);
}

TEST(WndMessageTest, ActivationIsBroadcastOnlyOnChange) {
  HDL_WND_MESSAGE_COLLECTION chain;
  std::string log;
  Probe a(log, 'a', 0, &chain);
  Probe b(log, 'b', 0, &chain);
  chain.OnAppDeactivate();
  EXPECT_EQ(log, "") << "starts inactive: nothing to deactivate";
  chain.OnAppActivate();
  chain.OnAppActivate();
  chain.OnAppDeactivate();
  chain.OnAppDeactivate();
  EXPECT_EQ(log, "++--");
  EXPECT_FALSE(chain.IsActive());
}

TEST(WndMessageTest, QueryStopsAtTheFirstClaim) {
  HDL_WND_MESSAGE_COLLECTION chain;
  std::string log;
  Probe a(log, 'a', 0, &chain);
  Probe b(log, 'b', 0, &chain);
  // Probe a refuses 'b', so a true answer shows that the query moved on to the second handler;
  // nobody claims 'z'.
  EXPECT_TRUE(chain.Query('b'));
  EXPECT_FALSE(chain.Query('z'));
}

TEST(WndMessageTest, HandlerOutlivingItsCollectionTouchesNothing) {
  std::string log;
  auto* chain = new HDL_WND_MESSAGE_COLLECTION;
  Probe a(log, 'a', 0, chain);
  delete chain;
  EXPECT_EQ(a.GetCollection(), nullptr);
}

}  // namespace
