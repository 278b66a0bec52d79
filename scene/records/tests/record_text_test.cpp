/*
 * Checks the text helpers of the records: bounded copying, byte comparison and the building of a
 * field path, each in a test that shares nothing with the others.
 */
#include "scene/records/record_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RecordTextTest, ACopyIsBoundedAndTerminated) {
  struct Case {
    const char* source;
    std::size_t size;
    bool copied;
    const char* result;
  };
  // Size 5 leaves room for four characters and the end mark, so "meshName" becomes "mesh"; size 1
  // leaves room for none, which counts as not copied.
  const Case cases[] = {
      {"meshName", 32, true, "meshName"}, {"meshName", 5, true, "mesh"}, {"meshName", 1, false, ""},
      {"", 32, false, ""},                {nullptr, 32, false, ""},
  };
  for (const Case& c : cases) {
    char out[32];
    std::fill(std::begin(out), std::end(out), 'x');
    EXPECT_EQ(sei::copyText(out, c.source, c.size), c.copied) << c.size;
    EXPECT_STREQ(out, c.result);
  }
  // Size 0 has no room even for the end mark, so the byte must stay.
  char untouched = 'x';
  EXPECT_FALSE(sei::copyText(&untouched, "a", 0));
  EXPECT_EQ(untouched, 'x');
}

TEST(RecordTextTest, TextsCompareByteForByte) {
  EXPECT_TRUE(sei::textEquals("Marker", "Marker"));
  EXPECT_FALSE(sei::textEquals("Marker", "marker"));
  EXPECT_FALSE(sei::textEquals("Marker", nullptr));
  EXPECT_TRUE(sei::textEquals(nullptr, nullptr));
}

TEST(RecordTextTest, AFieldPathTakesIndicesUntilItIsFull) {
  sei::FieldPath path("fishingPointMarkerNames");
  path.appendIndex(3);
  path.appendIndex(-1);
  EXPECT_STREQ(path.text(), "fishingPointMarkerNames[3][-1]");
  // 300 characters overfill the path; an index added after that must be dropped.
  sei::FieldPath full(std::string(300, 'n').c_str());
  EXPECT_EQ(std::string(full.text()).size(), sei::FieldPath::kCapacity - 1);
  full.appendIndex(12);
  EXPECT_EQ(std::string(full.text()), std::string(sei::FieldPath::kCapacity - 1, 'n'));
}

}  // namespace
