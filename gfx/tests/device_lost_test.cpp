/*
 * Exercises the shared list of resources that are told when the GPU device is lost and reset. A
 * Probe joins the list when constructed and leaves it when destroyed, and it logs the calls it
 * gets, so a test can compare the whole walk with an expected log. The list and its lost flag are
 * static, so state passes from test to test unless the probes are gone and a reset has followed
 * the loss.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx/device/device_lost_handler.h"
#include "gfx/device/device_lost_resource.h"

namespace gfx::win32 {
namespace {

// A resource that writes what it was asked into a shared log.
class Probe : public IDeviceLostResource {
 public:
  // Neither pointer is owned: the log has to be declared before the probes so that it outlives
  // them.
  Probe(std::vector<std::string>* log, const char* name) : log_(log), name_(name) {}
  int onDeviceLost() override {
    log_->push_back(std::string("lost ") + name_);
    return lostAnswer;
  }
  int onDeviceReset() override {
    log_->push_back(std::string("reset ") + name_);
    return resetAnswer;
  }
  int lostAnswer = 0;
  int resetAnswer = 0;

 private:
  std::vector<std::string>* log_;
  const char* name_;
};

using Log = std::vector<std::string>;

TEST(DeviceLostTest, WalksInCreationOrderAndStopsAtAnError) {
  Log log;
  Probe a(&log, "a"), b(&log, "b"), c(&log, "c");
  EXPECT_EQ(DeviceLostHandler::count(), 3u);
  EXPECT_EQ(DeviceLostHandler::onDeviceLost(), 0);
  EXPECT_TRUE(DeviceLostHandler::isDeviceLost());
  EXPECT_EQ(log, (Log{"lost a", "lost b", "lost c"}));

  log.clear();
  // A non-zero answer ends the walk and becomes its result, so c is not asked after b answers 7.
  b.lostAnswer = 7;
  EXPECT_EQ(DeviceLostHandler::onDeviceLost(), 7);
  EXPECT_EQ(log, (Log{"lost a", "lost b"}));

  log.clear();
  b.resetAnswer = 1;
  EXPECT_EQ(DeviceLostHandler::onDeviceReset(), 1);
  EXPECT_FALSE(DeviceLostHandler::isDeviceLost()) << "the flag clears even when a restore fails";
  EXPECT_EQ(log, (Log{"reset a", "reset b"})) << "c stays unrestored";
}

TEST(DeviceLostTest, AnEmptyListAnswersZero) {
  EXPECT_EQ(DeviceLostHandler::head(), nullptr);
  EXPECT_EQ(DeviceLostHandler::onDeviceLost(), 0);
  EXPECT_EQ(DeviceLostHandler::onDeviceReset(), 0);
}

TEST(DeviceLostTest, MembersLeaveFromAnyPlaceAndStrangersAreIgnored) {
  Log log;
  Probe a(&log, "a");
  {
    Probe b(&log, "b");
    Probe c(&log, "c");
    // Removing b twice checks that a resource no longer listed is ignored. Its destructor later
    // runs while it is already off the list, and the count must still come out as 1.
    DeviceLostHandler::remove(&b);
    DeviceLostHandler::remove(&b);
    EXPECT_EQ(DeviceLostHandler::count(), 2u);
    DeviceLostHandler::onDeviceLost();
    EXPECT_EQ(log, (Log{"lost a", "lost c"}));
  }
  EXPECT_EQ(DeviceLostHandler::count(), 1u);
  EXPECT_EQ(DeviceLostHandler::head(), &a);
  EXPECT_EQ(a.next, nullptr);
  // Clears the lost flag set by the walk above, since it would otherwise stay set after this test.
  DeviceLostHandler::onDeviceReset();
}

TEST(DeviceLostTest, TheTypeIsTheCrcOfItsName) {
  Log log;
  Probe a(&log, "a");
  const char* name = "gfx::win32::IDeviceLostResource";
  // The checksum starts from 0 and covers the base class's qualified name without its ending null;
  // Probe inherits it unchanged.
  auto expected = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(name),
                                                   static_cast<uInt>(std::strlen(name))));
  EXPECT_EQ(a.getTypeName(), expected);
}

}  // namespace
}  // namespace gfx::win32
