// The "EnvironmentObject" importer over scenes of levelc kinds: versions,
// the create flag, lookups by name, many kinds, removal and malformed items.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "core/tests/log_capture.h"
#include "game/environment/environment_importer.h"
#include "game/environment/environment_records.h"
#include "game/environment/tests/environment_fixture.h"

namespace game {
namespace {

using envtest::Box;
using envtest::obj;

class EnvironmentImportTest : public envtest::EnvironmentSceneTest {};

// Two kinds whose names differ in case alone. The second carries create 0, so a load registers two
// entries but makes one object, and the tests can tell an entry from an object by the counts.
const char* kCones = R"(level cones
prop Cone cone.obj
body Cone hull
prop cone small.obj create 0
body cone hull
)";

std::map<std::string, std::string> coneFiles() {
  return {{"cone.obj", obj({{"Cone", 0, 1, 0}})}, {"small.obj", obj({{"cone", 4, 1, 0}})}};
}

TEST_F(EnvironmentImportTest, AnotherVersionIsRefused) {
  testing_output::LogCapture log("game");
  // The refused load must leave nothing behind, neither an entry nor an object, and the log has to
  // name the version it met.
  EXPECT_NE(loadLevel(kCones, coneFiles(), 21), 0);
  EXPECT_EQ(importer().entryCount(), 0u);
  EXPECT_EQ(environment().count(), 0u);
  EXPECT_NE(log.text().find("version 21"), std::string::npos) << log.text();
}

TEST_F(EnvironmentImportTest, NamesDifferingInCaseAreFoundApartAndCreateZeroShowsNothingUntilMadeByName) {
  ASSERT_EQ(loadLevel(kCones, coneFiles()), 0);
  const EnvironmentEntry* upper = importer().findByName("Cone");
  const EnvironmentEntry* lower = importer().findByName("cone");
  ASSERT_NE(upper, nullptr);
  ASSERT_NE(lower, nullptr);
  EXPECT_NE(upper, lower);
  EXPECT_STREQ(lower->mesh->name, "cone");
  EXPECT_EQ(importer().findByName("CONE"), nullptr);
  EXPECT_EQ(importer().findByName(nullptr), nullptr);
  // Only the kind with the create flag is in the level.
  ASSERT_EQ(environment().count(), 1u);
  EXPECT_EQ(environment().at(0)->entry(), upper);
  // Making by name works for a kind with create 0 as well, and the new object counts in the
  // environment beside those the level made.
  EnvironmentObject* made = EnvironmentFactory::createByName("cone");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->entry(), lower);
  EXPECT_EQ(environment().count(), 2u);
}

// The two boxes stand at x = 1 and x = 9, so the position of the object made by name tells which
// section its kind came from. Both entries stay registered; the lookup gives the one written
// first.
TEST_F(EnvironmentImportTest, TheFirstOfTwoEqualNamesWins) {
  Built first, second;
  std::string error;
  ASSERT_TRUE(build("level a\nprop twin one.obj\nbody twin hull\n", {{"one.obj", obj({{"twin", 1, 1, 1}})}}, &first,
                    &error))
      << error;
  ASSERT_TRUE(build("level b\nprop twin two.obj\nbody twin hull\n", {{"two.obj", obj({{"twin", 9, 1, 1}})}}, &second,
                    &error))
      << error;
  writeScene({&first, &second}, "twins.sbf");
  ASSERT_EQ(load("twins.sbf", false), 0);
  ASSERT_EQ(importer().entryCount(), 2u);
  EXPECT_EQ(importer().findByName("twin"), importer().entryAt(0));
  EnvironmentObject* made = EnvironmentFactory::createByName("twin");
  ASSERT_NE(made, nullptr);
  math::Vector4 at;
  ASSERT_TRUE(made->getPosition(at));
  EXPECT_NEAR(at.x, 1.0f, 1e-4f);
}

TEST_F(EnvironmentImportTest, KindsPastSixtyFourAreKeptAsideAndFreedWithTheirSections) {
  std::string text = "level many\n";
  std::map<std::string, std::string> files;
  // 65 kinds are one more than the importer's table of 64 takes. Just the last, kind64, has create
  // 1, so the single object counted below belongs to the kind that was kept aside.
  for (int k = 0; k < 65; ++k) {
    std::string name = "kind" + std::to_string(k);
    text += "prop " + name + " " + name + ".obj create " + (k == 64 ? "1" : "0") + "\nbody " + name + " hull\n";
    files[name + ".obj"] = obj({{name, static_cast<float>(k), 1, 0}});
  }
  ASSERT_EQ(loadLevel(text, files), 0);
  EXPECT_EQ(importer().entryCount(), 64u);
  EXPECT_EQ(importer().asideCount(), 1u);
  EXPECT_EQ(importer().findByName("kind64"), nullptr);
  EXPECT_NE(importer().findByName("kind63"), nullptr);
  // The 65th kind's object was made all the same.
  EXPECT_EQ(environment().count(), 1u);
  // Dropping the handle unloads the scene. The kind kept aside has to go with its section just
  // like the 64 in the table, and so does its object.
  handle.reset();
  EXPECT_EQ(importer().entryCount(), 0u);
  EXPECT_EQ(importer().asideCount(), 0u);
  EXPECT_EQ(environment().count(), 0u);
}

TEST_F(EnvironmentImportTest, RemovalDestroysTheObjectsOfItsKindAndTheirHandlesReadNull) {
  ASSERT_EQ(loadLevel(kCones, coneFiles()), 0);
  EnvironmentHandle byName = EnvironmentFactory::createHandleByName("cone");
  EnvironmentHandle level = environment().handleOf(environment().at(0));
  ASSERT_NE(EnvironmentFactory::find(byName), nullptr);
  ASSERT_NE(EnvironmentFactory::find(level), nullptr);
  // A name that is not found gives the default handle, which reads as null instead of reaching
  // some slot.
  EXPECT_EQ(EnvironmentFactory::createHandleByName("none"), EnvironmentHandle{});
  EXPECT_EQ(EnvironmentFactory::find(EnvironmentHandle{}), nullptr);
  handle.reset();
  EXPECT_EQ(environment().count(), 0u);
  EXPECT_EQ(EnvironmentFactory::find(byName), nullptr);
  EXPECT_EQ(EnvironmentFactory::find(level), nullptr);
  // A slot taken again does not answer for the old handle.
  ASSERT_EQ(loadLevel(kCones, coneFiles()), 0);
  // The second load makes a new object for the same kind. The handle from the first load must stay
  // dead while a handle taken now resolves.
  EXPECT_EQ(EnvironmentFactory::find(level), nullptr);
  EXPECT_NE(EnvironmentFactory::find(environment().handleOf(environment().at(0))), nullptr);
}

// Writes the low byte first: 0x00FFFFFF becomes FF FF FF 00. The four bytes from at must lie
// inside the vector, as nothing is checked here.
void putWord(std::vector<std::uint8_t>& bytes, std::uint32_t at, std::uint32_t value) {
  for (int b = 0; b < 4; ++b) bytes[at + b] = static_cast<std::uint8_t>(value >> (8 * b));
}

TEST_F(EnvironmentImportTest, MalformedItemsAreRefusedWithAMessage) {
  struct Case {
    const char* name;
    // Run through patch on the compiled section, so the damage lands in bytes that were well
    // formed before. The mesh case leaves the bytes alone and goes by unresolvedMesh.
    std::function<void(levelc::PropSection&)> damage;
    bool unresolvedMesh;
    const char* message;
  } cases[] = {
      {"game-data counts past the image",
       [](levelc::PropSection& p) {
         // The record's part-key count; its two keys lie in the image.
         putWord(p.bytes, p.gameDataAt + offsetof(EnvironmentGameData, partKeyCount), 0x00FFFFFF);
       },
       false, "game-data image"},
      {"a blob past the item", [](levelc::PropSection& p) { putWord(p.bytes, p.physicsCountAt, 0x7FFFFFFF); }, false,
       "past the item"},
      {"an unresolved mesh", [](levelc::PropSection&) {}, true, "names no loaded mesh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The sections and the unresolved set belong to the fixture, so without this a case would
    // start with what the one before it left.
    handle.reset();
    propSections.clear();
    unresolved.clear();
    if (c.unresolvedMesh) unresolved.insert(0);
    partKeys = {1, 2};
    // The lambda refers to an element of cases, so it must not run after this test's body has
    // returned. Each turn of the loop sets it before building.
    patch = [&](const std::string&, levelc::PropSection& p) { c.damage(p); };
    testing_output::LogCapture log("game");
    Built built;
    std::string error;
    // Building has to succeed in each case, so that the refusal checked below comes from the load.
    ASSERT_TRUE(build("level bad\nprop keyed key.obj\nbody keyed hull\n", {{"key.obj", obj({{"keyed", 0, 1, 0}})}},
                      &built, &error))
        << error;
    writeScene({&built}, "bad.sbf");
    EXPECT_NE(load("bad.sbf", false), 0);
    EXPECT_EQ(importer().entryCount(), 0u);
    EXPECT_EQ(environment().count(), 0u);
    EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
  }
}

}  // namespace
}  // namespace game
