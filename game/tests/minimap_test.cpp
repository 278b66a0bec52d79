// The minimap's record, its "Minimap" sections and its markers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "datacompile/type/layout.h"
#include "game/hud/minimap_import.h"
#include "tools/image_writer/image_writer.h"
#include "tools/scene/scene_writer.h"
#include "tools/scene/tests/scene_fixture.h"

namespace {

using hud::MinimapData;
using hud::MinimapImport;

// The ten values all differ, so a field that is swapped with another or left out shows up in a
// comparison. The textures are not set.
MinimapData sample() {
  MinimapData d;
  d.Width = 0.3f;
  d.Height = 0.4f;
  d.CenterX = 0.8f;
  d.CenterY = 0.7f;
  d.MarkerSizeX = 0.02f;
  d.MarkerSizeY = 0.03f;
  d.localCenterX = 0.01f;
  d.localCenterY = -0.02f;
  d.localSizeX = 1.1f;
  d.localSizeY = 0.9f;
  return d;
}

std::vector<std::uint8_t> imageOf(const MinimapData& d) {
  datacompile::ImageWriter writer;
  writer.add(&d);
  std::vector<std::uint8_t> bytes;
  EXPECT_TRUE(tools::scene::imageSection(writer, &d, &bytes));
  return bytes;
}

// The sizes are computed for the 32-bit layout, not taken from the host's sizeof. Ten floats
// follow each other from offset 16, so the last is at 16 + 9 * 4 = 52 and the record ends at 56.
TEST(MinimapDataTest, TheRecordKeepsTheThirtyTwoBitSizeAndOffsets) {
  const datacompile::Layout& l32 = datacompile::layout32();
  EXPECT_EQ(datacompile::layoutOf<MinimapData>(l32).size, 56u);
  EXPECT_EQ(datacompile::layoutOffsetOf(&MinimapData::Width, l32), 16);
  EXPECT_EQ(datacompile::layoutOffsetOf(&MinimapData::localSizeY, l32), 52);
}

TEST(MinimapDataTest, TheFloatSetterTakesOnlyTheFieldNames) {
  struct Case {
    const char* name;
    float MinimapData::*field;
  };
  const Case cases[] = {{"Width", &MinimapData::Width},           {"Height", &MinimapData::Height},
                        {"CenterX", &MinimapData::CenterX},       {"CenterY", &MinimapData::CenterY},
                        {"MarkerSizeX", &MinimapData::MarkerSizeX}, {"MarkerSizeY", &MinimapData::MarkerSizeY},
                        {"localCenterX", &MinimapData::localCenterX}, {"localCenterY", &MinimapData::localCenterY},
                        {"localSizeX", &MinimapData::localSizeX}, {"localSizeY", &MinimapData::localSizeY}};
  for (const Case& c : cases) {
    MinimapData d;
    EXPECT_TRUE(d.setFloatByName(c.name, 2.5f)) << c.name;
    EXPECT_EQ(d.*c.field, 2.5f) << c.name;
  }
  MinimapData d = sample();
  // A wrong case, a member that is not a float, an empty name and a longer name that starts with a
  // real one are all refused.
  for (const char* other : {"width", "textures", "", "CenterXY"}) EXPECT_FALSE(d.setFloatByName(other, 9)) << other;
  EXPECT_FALSE(d.setFloatByName(nullptr, 9));
  const MinimapData unchanged = sample();
  // Compares the ten floats as one run starting at Width, which needs them to stay adjacent in the
  // struct. It shows that the refused calls wrote to none of them.
  EXPECT_EQ(std::memcmp(&d.Width, &unchanged.Width, 10 * sizeof(float)), 0);
}

class MinimapSceneTest : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    ASSERT_TRUE(MinimapImport::create());
  }
  void TearDown() override {
    // The scene is let go while MinimapImport still exists, since releasing its section clears the
    // importer's data.
    handle.reset();
    MinimapImport::destroy();
    SceneTest::TearDown();
  }
  // Builds a scene with one file and a single \"Minimap\" section that the root depends on, then
  // loads it and returns the loader's result, where 0 is success. The version is a parameter so
  // that a test can pair a good image with a wrong one.
  std::int32_t loadMinimap(std::vector<std::uint8_t> bytes, std::uint32_t version = MinimapImport::kVersion) {
    tools::scene::SceneWriter w;
    std::uint8_t f = w.addFile("minimap.dat");
    std::uint16_t s = w.addSection({"Minimap", version, f, 0, {}, std::move(bytes)});
    w.setRootDependencies({s});
    write(w, "minimap/level.sbf");
    return load("minimap/level.sbf");
  }
  static MinimapImport& minimap() { return *MinimapImport::get(); }
};

TEST_F(MinimapSceneTest, ASectionOfVersionSixLoadsItsRecordUntilTheSceneGoes) {
  ASSERT_EQ(loadMinimap(imageOf(sample())), 0) << reports.text();
  ASSERT_NE(minimap().data, nullptr);
  EXPECT_FLOAT_EQ(minimap().data->CenterX, 0.8f);
  EXPECT_FLOAT_EQ(minimap().data->localSizeY, 0.9f);
  for (const datamng::ExtPointerData& t : minimap().data->textures) EXPECT_TRUE(t.isEmpty());
  handle.reset();
  EXPECT_EQ(minimap().data, nullptr) << "nothing is drawn from a released section";
}

TEST_F(MinimapSceneTest, AnotherVersionIsRefused) {
  EXPECT_NE(loadMinimap(imageOf(sample()), 5), 0);
  EXPECT_EQ(minimap().data, nullptr);
  EXPECT_NE(reports.text().find("\"Minimap\" section of version 5 is declined"), std::string::npos) << reports.text();
}

TEST_F(MinimapSceneTest, MalformedImagesAreRefused) {
  const std::vector<std::uint8_t> good = imageOf(sample());
  struct Case {
    const char* name;
    void (*damage)(std::vector<std::uint8_t>&);
  };
  // Each entry spoils one thing: the length, the root word at the start (0x7F7F7F7F, far past the
  // end), or the header word at offset 16, set to all ones.
  const Case cases[] = {
      {"empty", [](std::vector<std::uint8_t>& b) { b.clear(); }},
      {"only the root word", [](std::vector<std::uint8_t>& b) { b.resize(4); }},
      {"cut inside the record", [](std::vector<std::uint8_t>& b) { b.resize(b.size() - 24); }},
      {"a root past the end", [](std::vector<std::uint8_t>& b) { std::memset(b.data(), 0x7F, 4); }},
      {"a header claiming many blocks", [](std::vector<std::uint8_t>& b) { std::memset(b.data() + 16, 0xFF, 4); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Damage is done to a fresh copy, so the cases do not add up.
    std::vector<std::uint8_t> bytes = good;
    c.damage(bytes);
    EXPECT_NE(loadMinimap(bytes), 0);
    EXPECT_EQ(minimap().data, nullptr);
    handle.reset();
  }
}

TEST_F(MinimapSceneTest, AFrameHoldsTwentyMarkersAndClearingEmptiesIt) {
  // Markers 0 to 19 are kept and the last five are dropped, not written over older ones: slot 19
  // still has x = 0.19 and kind 19 % 4 = 3.
  for (int i = 0; i < 25; ++i) minimap().addMarker(0.01f * i, 0.5f, i % 4);
  EXPECT_EQ(minimap().markerCount, 20u);
  EXPECT_FLOAT_EQ(minimap().markers[19].x, 0.19f);
  EXPECT_EQ(minimap().markers[19].kind, 3) << "a kind that is not drawn still counts";
  minimap().clearMarkers();
  EXPECT_EQ(minimap().markerCount, 0u);
}

}  // namespace
