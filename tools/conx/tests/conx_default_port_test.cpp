#include <gtest/gtest.h>

#include "tools/conx/tests/conx_fixture.h"

namespace conxtool::testing {
namespace {

using namespace net::conx;

TEST_F(ConxTest, AnAddressWithoutAPortConnectsToTheDefaultPort) {
  writeKey();
  ASSERT_TRUE(server.listen(kServerPort, 0x7F000001));
  startConx(kDefaultServerAddress);
  requireConnexion(&listener);
  ASSERT_TRUE(journal.waitFor("connected"));
  EXPECT_EQ(server.hellos().size(), 1u);
}

}  // namespace
}  // namespace conxtool::testing
