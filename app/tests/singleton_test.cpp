/*
 * Checks that a second create() answers true but keeps the first object, with value 5 and not 6,
 * that a second destroy() does nothing, and that exists() and check() are false afterwards.
 */
#include "core/cstl/singleton.h"

#include <gtest/gtest.h>

namespace {

struct Camera : cstl::Singleton<Camera> {
  static int constructed;
  static int destroyed;
  explicit Camera(int v = 0) : value(v) { ++constructed; }
  virtual ~Camera() { ++destroyed; }
  int value;
};
int Camera::constructed = 0;
int Camera::destroyed = 0;

TEST(SingletonTest, CreateAndDestroyAreIdempotent) {
  EXPECT_FALSE(Camera::exists());
  EXPECT_TRUE(Camera::create(5));
  EXPECT_TRUE(Camera::create(6));
  EXPECT_EQ(Camera::constructed, 1);
  EXPECT_EQ(Camera::get()->value, 5);
  Camera::destroy();
  Camera::destroy();
  EXPECT_EQ(Camera::destroyed, 1);
  EXPECT_FALSE(Camera::exists());
  EXPECT_FALSE(Camera::check());
}

}  // namespace
