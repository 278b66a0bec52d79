#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tools/conx/tests/conx_fixture.h"

namespace conxtool::testing {
namespace {

using namespace net::conx;

TEST_F(ConxTest, AnAddressWithoutAPortConnectsToTheDefaultPort) {
  writeKey();
  // The default port lies in the system's range of ephemeral ports, so a
  // connection of another test running meanwhile can hold it for a moment.
  bool listening = false;
  for (int tries = 0; tries < 50 && !(listening = server.listen(kServerPort, 0x7F000001)); ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(listening);
  startConx(kDefaultServerAddress);
  requireConnexion(&listener);
  ASSERT_TRUE(journal.waitFor("connected"));
  EXPECT_EQ(server.hellos().size(), 1u);
}

}  // namespace
}  // namespace conxtool::testing
