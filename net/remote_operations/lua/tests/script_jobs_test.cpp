// Script jobs: coroutines the scheduler starts, resumes once their remote
// calls are answered and ends with their finalizers.
#include "net/remote_operations/lua/script_jobs.h"

#include <gtest/gtest.h>

#include "core/mem/allocation.h"
#include "core/net/rpc/manager.h"
#include "net/core/drivers/local.h"
#include "net/core/ext/driver_interfaces.h"
#include "net/remote_operations/client_end_point.h"
#include "net/remote_operations/lua/remop_module.h"
#include "net/remote_operations/lua/tests/script_tally.h"
#include "net/remote_operations/server_end_point.h"
#include "net/remote_operations/tests/tally_interface.h"
#include "script/tests/script_fixture.h"

namespace {

using remoptest::kAdd;
using remoptest::kWellKnownKey;
using remoptest::Tally;
using remoptest::TallyStub;

// A tally that holds its adds' replies, with the session to answer them on.
class HeldTally : public Tally {
 public:
  using Tally::Tally;
  // Keeps the session of a held request, since a test answers later with both this session and
  // tally.held.
  void invoke(remop::Session* session, int methodIndex, std::int32_t requestId, remop::PacketReader& args) override {
    if (holdReplies) answering = session;
    Tally::invoke(session, methodIndex, requestId, args);
  }
  remop::SessionRef answering;
};

class ScriptJobsTest : public scripttest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    start();
    ASSERT_TRUE(remop::lua::registerModule(state()));
    captureLogMessage();
    // tostring turns a nil into the text nil: storing nil itself would leave no entry, and a
    // missing value would go unseen.
    ASSERT_TRUE(run("heard = {} function note(r) heard[#heard + 1] = tostring(r) end"));
  }
  void TearDown() override {
    // The scripts go first: their stub boxes release through the client.
    ScriptTest::TearDown();
    EXPECT_FALSE(remop::lua::isRegistered()) << "shut down with the script system";
    remop::setStandardClientEndPoint(nullptr);
    client.reset();
    server.reset();
  }

  // A server hosting the tally over a loopback pair and the standard client
  // end point to it; the stub class in its slot and the info as "tallyInfo".
  void connect() {
    net::core::drivers::Local::create(local, 4, 16384, pool);
    ASSERT_TRUE(local);
    remop::createServerEndPoint(server, pool, local);
    ASSERT_TRUE(server);
    server->setInstance(remoptest::scriptTallyInfo, &tally);
    net::core::LinkRef link;
    local->asStringAddressableDriver()->createLinkByName(link, "server");
    remop::createClientEndPoint(client, pool, link);
    ASSERT_TRUE(client);
    remop::setStandardClientEndPoint(client.get());
    remoptest::registerScriptTally(L());
  }

  // Starts a job that adds n and notes what the call gave it, then its end.
  void startAdd(int n, int resultsOnly) {
    // Noting both a and b shows how many values came back: a lone 5 is heard as 5, nil. co is
    // global so that a test can cancel the job.
    ASSERT_TRUE(run("co = remop.enqueueJob(function() "
                    "  local tally = remop.getStandardClientEndPoint():getInstance(tallyInfo) "
                    "  local a, b = tally:add(" + std::to_string(n) + ", " + std::to_string(resultsOnly) + ") "
                    "  note(a) note(b) "
                    "end, function(r) note('end ' .. tostring(r)) end)"));
  }
  std::string heard() { return eval("table.concat(heard, ', ')"); }

  // Members are destroyed in reverse order, so the manager and the pool outlast the local driver,
  // the tally and both end points.
  net::rpc::Manager manager_{4, 65536};
  mem::PoolRef pool = mem::getSystemDefaultPool();
  cstl::RefPtr<net::core::drivers::Local> local;
  HeldTally tally{kWellKnownKey};
  cstl::RefPtr<remop::ServerEndPoint> server;
  cstl::RefPtr<remop::ClientEndPoint> client;
};

// print is a C function and a missing argument is no function at all, so enqueueJob refuses both.
// The texts are searched for, not compared, because luaL_argerror puts words of its own around
// them.
TEST_F(ScriptJobsTest, BadArgumentsRaiseTheirTexts) {
  for (auto [call, text] : {std::pair{"remop.enqueueJob(print)", "remop: Lua function expected"},
                            {"remop.enqueueJob()", "remop: Lua function expected"},
                            {"remop.cancelJob(1)", "remop: enqueued job entry (thread) expected"}}) {
    SCOPED_TRACE(call);
    const std::string message = eval(std::string("select(2, pcall(function() ") + call + " end))");
    EXPECT_NE(message.find(text), std::string::npos) << message;
  }
  // The checks come before the coroutine is made, so a refused call leaves no job.
  EXPECT_EQ(remop::lua::jobCount(), 0);
  EXPECT_EQ(eval("remop.getStandardClientEndPoint()"), "nil") << "no connection yet";
}

// Each body ends within one runJobs call. The finalizer is note itself, so it records the reason:
// nil for a normal end or for an error that is a table, the error's text, or cancel.
TEST_F(ScriptJobsTest, JobsEndInTheirPassWithTheirFinalizers) {
  struct Case {
    const char* what;
    const char* body;
    // The last case shows the order: the second job is appended while the first runs, and the
    // first is finalized before the pass moves on, giving first, nil, second, nil.
    const char* heard;
  } cases[] = {
      {"finishing at once", "note('ran')", "ran, nil"},
      {"raising an error", "error('job broke', 0)", "job broke"},
      {"raising a table", "error({})", "nil"},
      {"cancelling itself", "remop.cancelJob(coroutine.running()) note('after')", "cancel"},
      {"starting another", "remop.enqueueJob(function() note('second') end, note) note('first')",
       "first, nil, second, nil"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(run("heard = {} co = remop.enqueueJob(function() " + std::string(c.body) + " end, note)"));
    EXPECT_EQ(eval("type(remop.jobFinalizers[co])"), "function");
    remop::lua::runJobs();
    EXPECT_EQ(heard(), c.heard);
    // co still holds the coroutine, so the weak table would have kept the entry; finalize is what
    // removed it.
    EXPECT_EQ(eval("remop.jobFinalizers[co]"), "nil");
    EXPECT_EQ(remop::lua::jobCount(), 0);
  }
}

// The job cancelled before its first pass is not resumed, yet its finalizer runs with cancel. The
// error that finalizer raises goes to the state's handler, and the pass carries on to the next
// job.
TEST_F(ScriptJobsTest, ACancelledJobNeverStartsAndAFailingFinalizerIsReported) {
  ASSERT_TRUE(run("co = remop.enqueueJob(function() note('ran') end, function(r) error('finalizer broke: ' .. r) end) "
                  "remop.cancelJob(co) remop.enqueueJob(function() note('next') end)"));
  remop::lua::runJobs();
  EXPECT_EQ(heard(), "next");
  EXPECT_NE(eval("logged[1] and logged[1].text").find("finalizer broke: cancel"), std::string::npos)
      << eval("logged[1] and logged[1].text");
  // Without a finalizer the job just ends; a coroutine that yields on its own is dropped.
  ASSERT_TRUE(run("remop.enqueueJob(function() coroutine.yield() note('resumed') end)"));
  remop::lua::runJobs();
  // The first pass starts the coroutine and drops it at its yield; the second shows that nothing
  // is left to resume.
  remop::lua::runJobs();
  EXPECT_EQ(heard(), "next");
  EXPECT_EQ(remop::lua::jobCount(), 0);
}

TEST_F(ScriptJobsTest, AWaitingJobResumesOnALaterPassWithItsConvention) {
  connect();
  struct Case {
    const char* what;
    int resultsOnly;
    int answer;  // -1 success, else the error status; 3 closes the session
    const char* heard;
  } cases[] = {
      {"an answer, nil first", 0, -1, "nil, 5, end nil"},
      {"an answer, results only", 1, -1, "5, nil, end nil"},
      {"status 1", 0, 1, "0, nil, end nil"},
      {"status 2", 0, 2, "1, nil, end nil"},
      {"a failure, results only", 1, 2, "nil, nil, end nil"},
      {"a closed session", 0, 3, "1, nil, end nil"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(run("heard = {}"));
    tally.total = 0;
    tally.holdReplies = true;
    startAdd(5, c.resultsOnly);
    // This pass meets two jobs: the starting one makes the call and yields, then the waiting one
    // it appended is found not final and stays.
    remop::lua::runJobs();
    EXPECT_EQ(remop::lua::jobCount(), 1) << "waiting";
    remop::lua::runJobs();
    EXPECT_EQ(heard(), "") << "no pass waits";
    if (c.answer == -1)
      tally.answering->replyValue(tally.held, 5);
    else if (c.answer == 3)
      client->session()->close("test");
    else
      tally.answering->replyError(tally.held, c.answer);
    // The call is final now, so this pass resumes the coroutine to its end. Status 2 and a closed
    // session both come back as 1, nil.
    remop::lua::runJobs();
    EXPECT_EQ(heard(), c.heard);
    EXPECT_EQ(remop::lua::jobCount(), 0);
    if (c.answer == 3) {
      // A new end point for the cases after it.
      remop::setStandardClientEndPoint(nullptr);
      client.reset();
      net::core::LinkRef link;
      local->asStringAddressableDriver()->createLinkByName(link, "server");
      remop::createClientEndPoint(client, pool, link);
      remop::setStandardClientEndPoint(client.get());
    }
  }
}

// Cancelling only clears the job's thread. The session may still touch the record, so the job
// remains until the reply arrives; the next pass then frees the record and calls the finalizer
// with cancel.
TEST_F(ScriptJobsTest, ACancelledWaitingJobEndsOnlyOnceItsCallIsAnswered) {
  connect();
  tally.holdReplies = true;
  startAdd(2, 0);
  remop::lua::runJobs();
  ASSERT_TRUE(run("remop.cancelJob(co)"));
  remop::lua::runJobs();
  EXPECT_EQ(heard(), "") << "still waiting for its call";
  EXPECT_EQ(remop::lua::jobCount(), 1);
  tally.answering->replyValue(tally.held, 2);
  remop::lua::runJobs();
  EXPECT_EQ(heard(), "end cancel") << "never resumed";
  EXPECT_EQ(remop::lua::jobCount(), 0);
}

// Replies are not held, so the call is already final when the pass reaches the waiting job behind
// the starting one.
TEST_F(ScriptJobsTest, AnAnswerAtOnceResumesTheJobInTheSamePass) {
  connect();
  startAdd(7, 1);
  remop::lua::runJobs();
  EXPECT_EQ(heard(), "7, nil, end nil");
  EXPECT_EQ(tally.total.load(), 7u);
}

TEST_F(ScriptJobsTest, TheEndPointClassChecksItsArguments) {
  connect();
  EXPECT_EQ(eval("getmetatable(remop.getStandardClientEndPoint()) == remop.ClientEndPoint"), "true");
  // The three calls fail on different arguments, a number given for the info or for the table, and
  // share one text.
  for (const char* call : {"ep:getInstance(1)", "ep:setInstance(tallyInfo, 1)", "ep:setInstance(1, {})"}) {
    SCOPED_TRACE(call);
    const std::string message =
        eval(std::string("select(2, pcall(function() local ep = remop.getStandardClientEndPoint() ") + call +
             " end))");
    EXPECT_NE(message.find("remop: instance info light userdata expected"), std::string::npos) << message;
  }
  EXPECT_TRUE(run("remop.getStandardClientEndPoint():setInstance(tallyInfo, {})"));
}

// freeAllJobs closes the session to finish the held call, waits for it and frees the record.
// TearDown then ends the script system after this explicit shutdown, so shutdown has to stand
// being called twice.
TEST_F(ScriptJobsTest, ShutdownFreesWaitingJobsWithoutFinalizers) {
  connect();
  tally.holdReplies = true;
  startAdd(1, 0);
  remop::lua::runJobs();
  ASSERT_EQ(remop::lua::jobCount(), 1);
  remop::lua::shutdown();
  EXPECT_EQ(remop::lua::jobCount(), 0);
  EXPECT_EQ(heard(), "");
  EXPECT_TRUE(client->session()->isClosed()) << "the outstanding call was given up";
  EXPECT_FALSE(remop::lua::isRegistered());
}

}  // namespace
