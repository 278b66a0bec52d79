/*
 * Checks how title storage requests are made, refused, reported and released. A recording pool
 * shows which blocks were asked for and which are still held, and the event hub collects what the
 * requests report. The first two tests go through the manager, the first also stepping the timers
 * it was given; the third calls the requests' own methods to see each outcome.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/tests/log_capture.h"
#include "core/tests/pool_test_support.h"
#include "online/np/manager/manager.h"
#include "online/np_ingame/tus_manager.h"
#include "online/np_ingame/tus_requests.h"
#include "online/tests/event_hub_fixture.h"

namespace {

using np_ingame::ReadRequest;
using np_ingame::TusManager;
using np_ingame::WriteRequest;

// The members are built from top to bottom and destroyed in reverse: the manager takes the timers
// and the pool, so it comes last and goes first.
class TitleUserStorage : public ::testing::Test {
 protected:
  void step(int frames) {
    for (int i = 0; i < frames; ++i) timers.Update(1.0f / 60.0f);
  }

  online_testing::EventHub hub;
  // Kept as a plain pointer beside requestPool, so the tests can read the allocations and live
  // blocks.
  testsupport::RecordingPool* requests = new testsupport::RecordingPool("requests");
  mem::PoolRef requestPool{requests};
  ornp::HDL_TIMER_COLLECTION timers;
  TusManager storage{mem::getSystemDefaultPool(), &timers, requestPool};
};

TEST_F(TitleUserStorage, EveryRequestIsRefusedFreedAndNeverReported) {
  ASSERT_NE(storage.framework(), nullptr);
  EXPECT_STREQ(storage.framework()->getName(), "tusTread");
  EXPECT_EQ(storage.framework()->getState(), thread::kThreadNotStarted);

  storage.startWriteData("best lap 01:02.345");
  storage.startReadData();
  // 120 frames of 1/60 s are two seconds of timer time.
  step(120);
  EXPECT_TRUE(hub.drain().empty());
  // Both were made, each as one block of header and data area, and both went back.
  ASSERT_EQ(requests->allocations.size(), 2u);
  EXPECT_GE(requests->allocations[0].size, np::tus::TusRequest::kDataSize);
  EXPECT_TRUE(requests->live.empty());
}

TEST_F(TitleUserStorage, ATextThatDoesNotFitMakesNoRequest) {
  testing_output::LogCapture log("TitleUserStorage");
  // With its terminating null this text fills the data area exactly.
  std::string longest(np::tus::TusRequest::kDataSize - 1, 'a');
  storage.startWriteData(longest.c_str());
  EXPECT_EQ(requests->allocations.size(), 1u);
  EXPECT_TRUE(log.lines.empty());

  // One character more leaves no room for the null, so the allocation count stays at 1 and the
  // refusal shows in the log.
  std::string tooLong(np::tus::TusRequest::kDataSize, 'a');
  storage.startWriteData(tooLong.c_str());
  EXPECT_EQ(requests->allocations.size(), 1u);
  EXPECT_NE(log.text().find("does not fit"), std::string::npos);
  EXPECT_EQ(WriteRequest::create(requestPool, np::manager::Manager::currentUser(), tooLong.c_str()), nullptr);
  EXPECT_TRUE(requests->live.empty());
}

TEST_F(TitleUserStorage, RequestsCarryTheUserAndReportOnTheHub) {
  cstl::RefPtr<WriteRequest> write(WriteRequest::create(requestPool, np::manager::Manager::currentUser(), "ghost"));
  cstl::RefPtr<ReadRequest> read(ReadRequest::create(requestPool, np::manager::Manager::currentUser()));
  ASSERT_TRUE(write && read);
  EXPECT_TRUE(write->user().empty());
  EXPECT_STREQ(write->data(), "ghost");
  // The whole area starts as zeros, so a read that received nothing reports an empty text.
  EXPECT_EQ(std::string(read->data(), np::tus::TusRequest::kDataSize),
            std::string(np::tus::TusRequest::kDataSize, '\0'));
  // No storage slot for anybody: neither can run.
  EXPECT_FALSE(write->execute(*storage.framework()));
  EXPECT_FALSE(read->execute(*storage.framework()));

  // The outcomes are called by hand. A cancelled write reports the same as a failed one, and a
  // read reports its text whether it succeeded or failed.
  write->succeeded();
  write->failed();
  write->cancelled();
  read->succeeded();
  read->failed();
  EXPECT_EQ(hub.drain(), (std::vector<std::string>{"tusWrite(1)", "tusWrite(0)", "tusWrite(0)", "tusRead(\"\")",
                                                   "tusRead(\"\")"}));

  // A framework that fills the whole data area still reports a text that ends inside it.
  std::memset(read->data(), 'r', np::tus::TusRequest::kDataSize);
  read->succeeded();
  // The last byte is overwritten with the null, so at most kDataSize - 1 characters of an answer
  // survive.
  EXPECT_EQ(read->data()[np::tus::TusRequest::kDataSize - 1], '\0');
  EXPECT_EQ(read->data()[0], 'r');
  hub.drain();

  write.reset();
  read.reset();
  EXPECT_TRUE(requests->live.empty());
}

}  // namespace
