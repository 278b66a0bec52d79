/*
 * Checks string sizes with the terminator included: null gives 0, and "a\0bc" gives 2 because
 * counting stops at the first zero byte.
 */
#include <gtest/gtest.h>

#include "datacompile/string_size.h"

namespace datacompile {
namespace {

TEST(StringSizeTest, CountsTheTerminator) {
  struct Case {
    const char* text;
    std::uint32_t size;
  } cases[] = {{nullptr, 0}, {"", 1}, {"abc", 4}, {"a\0bc", 2}};
  for (const Case& c : cases) EXPECT_EQ(stringSize(c.text), c.size) << (c.text ? c.text : "null");
}

}  // namespace
}  // namespace datacompile
