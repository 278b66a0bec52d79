// The play list's viewers drawn on llvmpipe: each viewer's named square
// lands in the pick list at its screen rectangle, so the list shows which
// viewers a priority band drew.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "gui/swf/flash_viewer.h"
#include "gui/swf/movie_cache.h"
#include "gui/swf/tests/movie_draw_fixture.h"

namespace {

class ViewerDrawTest : public swftest::MovieDrawTest {
 protected:
  void SetUp() override {
    MovieDrawTest::SetUp();
    std::ifstream in(std::string(SWF_TEST_MOVIE_DIR) + "/viewer.dswf", std::ios::binary);
    ASSERT_TRUE(in);
    driver_->files["dswf/viewer.dswf"] = std::string(std::istreambuf_iterator<char>(in), {});
    ASSERT_TRUE(swf::MovieCache::create());
  }
  void TearDown() override {
    swf::MovieCache::destroy();
    MovieDrawTest::TearDown();
  }
};

// The centre of the square drawn in column k of the top row, in pixels.
float centreOf(int k) { return (0.25f * static_cast<float>(k) + 0.125f) * swftest::kSize; }

TEST_F(ViewerDrawTest, ABandOfPrioritiesDrawsItsViewersOnly) {
  const std::uint32_t priorities[] = {5, 1, 5, 3};
  for (int k = 0; k < 4; ++k) {
    auto* viewer = new fv::FlashViewer("viewer");
    ASSERT_NE(viewer->instance(), nullptr) << reports.text();
    viewer->setPriority(priorities[k]);
    const float x = 0.25f * static_cast<float>(k);
    viewer->instance()->setScreenRect(x, 0.0f, x + 0.25f, 0.25f);
  }
  swf::MovieCache& cache = *swf::MovieCache::get();
  const float y = 0.125f * swftest::kSize;

  begin();
  cache.renderViewers(0, 0xFFFFFFFFu, false);
  EXPECT_EQ(swf::PickList::count(), 4u);
  cache.renderViewers(2, 4, false);
  EXPECT_EQ(swf::PickList::count(), 5u) << "kept without the flag";
  cache.renderViewers(2, 4, true);
  end();
  EXPECT_EQ(swf::PickList::count(), 1u);
  for (int k = 0; k < 4; ++k) {
    swf::Shape* picked = swf::PickList::pick(centreOf(k), y);
    SCOPED_TRACE(k);
    if (priorities[k] == 3) {
      ASSERT_NE(picked, nullptr);
      EXPECT_STREQ(picked->name, "square");
    } else {
      EXPECT_EQ(picked, nullptr);
    }
  }
  cache.destroyViewers();
}

}  // namespace
