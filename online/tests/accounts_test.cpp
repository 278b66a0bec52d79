/*
 * Checks a user record, the account service's fixed answers and the two listener slots of the
 * basic manager. The record tests write raw bytes and look at what empty() and onlineId() make of
 * them. The listener test encodes who heard what as one number per call, so a single vector proves
 * both order and arguments.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "online/common/user.h"
#include "online/np/basic/manager.h"
#include "online/np/manager/manager.h"

namespace {

TEST(OnlineUser, EmptyOnlyWhenEveryByteIsZero) {
  common::User user;
  // Filled with a nonzero pattern first, so clear() must really wipe the record.
  std::memset(&user, 0x5A, sizeof user);
  user.clear();
  EXPECT_TRUE(user.empty());
  EXPECT_STREQ(user.onlineId(), "");

  // The empty test looks at all nine words, the last byte too.
  reinterpret_cast<unsigned char*>(&user)[common::User::kSize - 1] = 1;
  EXPECT_FALSE(user.empty());
  // Byte 0 is still zero, so the text is empty although the record is not.
  EXPECT_STREQ(user.onlineId(), "");

  common::User named{};
  std::memcpy(&named, "racer_07", 9);
  common::User copy = named;
  EXPECT_FALSE(copy.empty());
  EXPECT_STREQ(copy.onlineId(), "racer_07");
  // The id points into the record itself, so it lives no longer than the record.
  EXPECT_NE(copy.onlineId(), named.onlineId());

  // A record whose text has no end inside it gives no id rather than a read past it.
  std::memset(&named, 'x', sizeof named);
  EXPECT_STREQ(named.onlineId(), "");
}

TEST(AccountService, AnswersAreFixed) {
  np::manager::Manager accounts;
  EXPECT_EQ(accounts.state(), np::manager::NP_MANAGER_STATUS_OFFLINE);
  EXPECT_FALSE(accounts.connectToPlaystationNetwork());
  EXPECT_EQ(accounts.state(), 0);
  EXPECT_TRUE(accounts.currentUser().empty());
  EXPECT_STREQ(accounts.currentUser().onlineId(), "");
  EXPECT_EQ(&accounts.currentUser(), &np::manager::Manager::currentUser());
  EXPECT_EQ(accounts.getAccountAge(), 0);
  EXPECT_STREQ(accounts.getAccountCountry(), "unk");
  EXPECT_TRUE(accounts.isNetworkOperationAllowed());

  // The start values differ from the expected answers, so an output left unwritten fails.
  std::int32_t first = -1, second = -1, value = -1;
  bool restricted = true;
  EXPECT_TRUE(accounts.getRegionInfo(&first, &second));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  EXPECT_TRUE(accounts.getAccountRestrictionInfo(&restricted, &value));
  EXPECT_FALSE(restricted);
  EXPECT_EQ(value, 0);
}

struct Listener : np::basic::Manager::Listener {
  explicit Listener(int id, std::vector<int>* heard) : id(id), heard(heard) {}
  // Listener 1 hearing (4, 5) logs 1 * 100 + 4 * 10 + 5 = 145.
  void notice3(std::uintptr_t a, std::uintptr_t b) override { heard->push_back(id * 100 + int(a) * 10 + int(b)); }
  int id;
  std::vector<int>* heard;
};

TEST(BasicService, TwoListenerSlotsNotifiedInSlotOrder) {
  np::basic::Manager base;
  EXPECT_STREQ(base.getName(), "np::basic::Manager-common");
  EXPECT_EQ(base.getState(), thread::kThreadNotStarted);
  EXPECT_EQ(base.requests().maximum(), 128u);
  EXPECT_EQ(base.requests().count(), 0u);

  std::vector<int> heard;
  Listener one(1, &heard), two(2, &heard), three(3, &heard);
  EXPECT_FALSE(one.isRegistered());
  base.addListener(&one);
  base.addListener(&two);
  // Both slots are taken, so the third listener is turned away and hears nothing below.
  base.addListener(&three);
  EXPECT_TRUE(one.isRegistered());
  EXPECT_TRUE(two.isRegistered());
  EXPECT_FALSE(three.isRegistered());
  base.notifyListeners(&np::basic::Manager::Listener::notice3, 4, 5);
  EXPECT_EQ(heard, (std::vector<int>{145, 245}));

  // A freed slot is taken by the next listener; slot order stays.
  base.removeListener(&one);
  EXPECT_FALSE(one.isRegistered());
  base.addListener(&three);
  EXPECT_TRUE(three.isRegistered());
  heard.clear();
  // Omitted arguments arrive as 0. Listener 3 now sits in the first slot, ahead of listener 2:
  // 300, then 200.
  base.notifyListeners(&np::basic::Manager::Listener::notice3);
  EXPECT_EQ(heard, (std::vector<int>{300, 200}));
}

}  // namespace
