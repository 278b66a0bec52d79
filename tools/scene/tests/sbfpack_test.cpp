/*
 * Runs the sbfpack tool on manifests written into the fixture's folder, loads the scenes it makes
 * and compares import order, bytes and references with the manifest. Manifest sections are
 * numbered from 1 in the order they stand, and referenceOfSection takes the same numbers, since 0
 * is the root. Tests that need handlers of their own create them before the load and drop the
 * scene handle before those handlers go. The refusal tests look at the tool's exit status alone.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/particle/anim_directional_params_importer.h"
#include "gfx/vfx/effects_holder_data.h"
#include "gfx/vfx/effects_holder_importer.h"
#include "scene/sbf_loader_fast_imp.h"
#include "scene_fixture.h"

namespace {

using scenetest::SceneTest;
using Calls = std::vector<std::string>;

// Returns what std::system gives, 0 for success. The single quotes keep a path with spaces as one
// argument, so a path must not hold a single quote itself. The tool's messages are dropped,
// because many tests expect it to refuse.
int pack(const std::string& manifest, const std::string& out, const std::string& data = "") {
  std::string options = data.empty() ? "" : " --data '" + data + "'";
  return std::system((std::string(SBFPACK) + options + " '" + manifest + "' '" + out + "' 2>/dev/null").c_str());
}

TEST_F(SceneTest, APackedManifestLoads) {
  dir.write("src/mesh.bin", "mesh bytes");
  // One section of each source: text given in place, a file beside the manifest, and hex digits.
  // The root names section 2 alone.
  dir.write("src/menu.txt",
            "# the menu scene\n"
            "texts \"Menu\" \"built by sbfpack\"\n"
            "file parts/level.dat holdcount=0\n"
            "section Texture file=1 version=3 text=\"texture bytes\"\n"
            "section Mesh version=7 deps=1,~3,0x7FFF from=mesh.bin\n"
            "section Mesh file=1 flags=3 hex=00ff10\n"
            "root 2\n");
  ASSERT_EQ(pack(dir / "src/menu.txt", dir / "scenes/menu/menu.sbf"), 0);
  ASSERT_EQ(load("scenes/menu/menu.sbf"), 0) << reports.text();
  // The root asks for section 2, but 1 and 3 stand in its deps, so both pass through import and
  // after before 2 is imported.
  EXPECT_EQ(calls, (Calls{"import Texture 1", "import Mesh 3", "after Texture 1", "after Mesh 3", "import Mesh 2",
                          "after Mesh 2"}));
  EXPECT_STREQ(handle->headerText(0), "Menu");
  // The second string of the texts line is read back at index 2, not 1.
  EXPECT_STREQ(handle->headerText(2), "built by sbfpack");
  void* data = nullptr;
  std::uint32_t size = 0;
  ASSERT_TRUE(handle->resolveReference(handle->referenceOfSection(2), &data, &size, 0));
  EXPECT_EQ(std::string(static_cast<char*>(data), size), "mesh bytes");
  // The first file line gets index 1, the number that file=1 uses, as 0 is the primary file.
  EXPECT_EQ(handle->FindFileName("parts/level.dat"), 1);
}

TEST_F(SceneTest, SectionsComeFromTheDataFolderWhenNotBesideTheManifest) {
  dir.write("made/nav/level.bin", "made bytes");
  // The same name exists in both folders with different bytes, so the last check shows which
  // folder is searched first.
  dir.write("made/mesh.bin", "not these");
  dir.write("src/mesh.bin", "mesh bytes");
  dir.write("src/level.txt", "section Texture from=nav/level.bin\nsection Mesh from=mesh.bin\nroot 1,2\n");
  // Without the data folder nav/level.bin can't be found, and the tool must fail instead of
  // writing a scene without it.
  EXPECT_NE(pack(dir / "src/level.txt", dir / "scenes/a/a.sbf"), 0);
  ASSERT_EQ(pack(dir / "src/level.txt", dir / "scenes/a/a.sbf", dir / "made"), 0);
  ASSERT_EQ(load("scenes/a/a.sbf"), 0) << reports.text();
  void* data = nullptr;
  std::uint32_t size = 0;
  ASSERT_TRUE(handle->resolveReference(handle->referenceOfSection(1), &data, &size, 0));
  EXPECT_EQ(std::string(static_cast<char*>(data), size), "made bytes");
  ASSERT_TRUE(handle->resolveReference(handle->referenceOfSection(2), &data, &size, 0));
  // The copy beside the manifest wins over the one in the data folder.
  EXPECT_EQ(std::string(static_cast<char*>(data), size), "mesh bytes");
}

TEST_F(SceneTest, ParticleRecordsArePackedFromTheirText) {
  dir.write("src/fire.txt",
            "alphaCurve 1 0\nredCurve 1 1\ngreenCurve 1 1\nblueCurve 1 1\nsizeCurve 1 2\n"
            "accelerationCurve 0 0\nframe 0 0 8 8\nlifetime 2\n");
  // particles= names the text file with the curves, and texture=1 names the section of the
  // record's texture.
  dir.write("src/fire_level.txt",
            "section Texture text=\"texture bytes\"\n"
            "section Mesh version=22 particles=fire.txt texture=1\n"
            "root 1,2\n");
  ASSERT_EQ(pack(dir / "src/fire_level.txt", dir / "scenes/f/f.sbf"), 0);
  ASSERT_EQ(load("scenes/f/f.sbf"), 0) << reports.text();
  void* data = nullptr;
  std::uint32_t size = 0;
  ASSERT_TRUE(handle->resolveReference(handle->referenceOfSection(2), &data, &size, 0));
  // The stream form: the root offset, then the image from byte 16.
  EXPECT_GT(size, 16u + 188u);
  // The manifest has a single section, so texture 5 doesn't exist.
  dir.write("src/bad_texture.txt", "section Mesh particles=fire.txt texture=5\n");
  EXPECT_NE(pack(dir / "src/bad_texture.txt", dir / "out/bad.sbf"), 0);
  // The particle text named here is written by the next statement, before the tool runs. Its
  // lifetime is a word where a number is needed.
  dir.write("src/bad_text.txt", "section Mesh particles=level.txt\n");
  dir.write("src/level.txt", "lifetime soon\n");
  EXPECT_NE(pack(dir / "src/bad_text.txt", dir / "out/bad.sbf"), 0);
}

TEST_F(SceneTest, ReferencesArePatchedIntoTheGivenBytes) {
  // A ref is written as offset:section. ref=1:1 replaces bytes 1 to 4 and ref=6:3 bytes 6 to 9,
  // the last four of the ten. Section 3 stands further down, so references are filled in only when
  // all sections are known.
  dir.write("src/refs.txt",
            "section Texture text=\"texture bytes\"\n"
            "section Mesh hex=00112233445566778899 ref=1:1 ref=6:3\n"
            "section Texture text=\"other\"\n"
            "root 1,2,3\n");
  ASSERT_EQ(pack(dir / "src/refs.txt", dir / "scenes/r/r.sbf"), 0);
  ASSERT_EQ(load("scenes/r/r.sbf"), 0) << reports.text();
  void* data = nullptr;
  std::uint32_t size = 0;
  ASSERT_TRUE(handle->resolveReference(handle->referenceOfSection(2), &data, &size, 0));
  ASSERT_EQ(size, 10u);
  const auto* b = static_cast<const std::uint8_t*>(data);
  // Puts the word together byte by byte, low byte first, because offsets 1 and 6 aren't aligned
  // for a 32-bit read.
  auto word = [&](std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
  };
  EXPECT_EQ(b[0], 0x00) << "bytes before a reference stay";
  EXPECT_EQ(word(1), handle->referenceOfSection(1));
  EXPECT_EQ(b[5], 0x55) << "bytes between references stay";
  EXPECT_EQ(word(6), handle->referenceOfSection(3));
}

// A level's and a car's manifests, each numbered from 1, in one scene.
TEST_F(SceneTest, IncludedManifestsCountOnAndJoinTheRoot) {
  // The car's files lie in the data folder only. car.txt is found there, and its from=car.bin
  // resolves although the level's manifest is elsewhere.
  dir.write("made/car/car.bin", "car mesh");
  // Numbered as if it stood alone: its deps=1, ref=1:1 and root 2 all count from its own first
  // section.
  dir.write("made/car/car.txt",
            "texts \"car\" \"car\"\n"
            "section Texture text=\"car texture\"\n"
            "section Mesh deps=1 hex=0011223344 ref=1:1 from=car.bin\n"
            "root 2\n");
  // The include takes its place in the count: the level's texture is 1, the car's sections become
  // 2 and 3, and the mesh after it is 4. The level's own numbers are those of the whole scene, so
  // deps=~3 means the car's mesh and root 1,4 skips the car.
  dir.write("src/level.txt",
            "texts \"level\" \"with a car\"\n"
            "section Texture text=\"level texture\"\n"
            "include car/car.txt\n"
            "section Mesh deps=~3 text=\"after\"\n"
            "root 1,4\n");
  ASSERT_EQ(pack(dir / "src/level.txt", dir / "scenes/l/l.sbf", dir / "made"), 0);
  ASSERT_EQ(load("scenes/l/l.sbf"), 0) << reports.text();
  // Section 3 loads although the level's root line leaves it out: the car's root 2 was moved on by
  // one and added to the root.
  EXPECT_EQ(calls, (Calls{"import Texture 1", "import Texture 2", "import Mesh 3", "import Mesh 4", "after Texture 1",
                          "after Texture 2", "after Mesh 3", "after Mesh 4"}));
  EXPECT_STREQ(handle->headerText(0), "level") << "the including manifest's texts stay";
  void* data = nullptr;
  std::uint32_t size = 0;
  ASSERT_TRUE(handle->resolveReference(handle->referenceOfSection(3), &data, &size, 0));
  // The given hex bytes come first and the file's bytes after them: 5 + 8 = 13.
  ASSERT_EQ(size, 13u);
  const auto* b = static_cast<const std::uint8_t*>(data);
  // ref=1:1 covers bytes 1 to 4, so this word ends just before the bytes of car.bin.
  std::uint32_t word = std::uint32_t{b[1]} | std::uint32_t{b[2]} << 8 | std::uint32_t{b[3]} << 16 |
                       std::uint32_t{b[4]} << 24;
  EXPECT_EQ(word, handle->referenceOfSection(2)) << "the car's ref=1 is the scene's section 2";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b) + 5, 8), "car mesh");
}

TEST_F(SceneTest, BadIncludesAreRefused) {
  // Each row holds the name to include and the text written to inner.txt. The first row names a
  // file that is never written. The next two show that an included manifest may neither add files
  // nor set holds.
  const char* bad[][2] = {
      {"absent.txt", ""},
      {"inner.txt", "file parts/a.dat\n"},
      {"inner.txt", "holds 0 1\n"},
      {"inner.txt", "section Mesh deps=1,\n"},
      {"inner.txt", "include inner.txt\n"},  // itself, without end
  };
  for (const auto& [name, text] : bad) {
    // Both files are rewritten for every row, so nothing of the row before remains.
    dir.write("inc/inner.txt", text);
    dir.write("inc/outer.txt", std::string("include ") + name + "\n");
    EXPECT_NE(pack(dir / "inc/outer.txt", dir / "out/inc.sbf"), 0) << name << ": " << text;
  }
}

TEST_F(SceneTest, EffectRecordsArePackedFromTheirFields) {
  // A stub needs no fields and may be empty, or take given bytes instead.
  dir.write("src/fx.txt",
            "section Trail delay=0.1 alphaSpeed=2 maxCount=16 maxAlpha=0.6 trailsOnFrame=3 "
            "colorR=1 colorG=0.5 colorB=0\n"
            "section VfxStub\n"
            "section VfxStub version=3 hex=00\n"
            "root 1,2,3\n");
  ASSERT_EQ(pack(dir / "src/fx.txt", dir / "scenes/fx/fx.sbf"), 0);
  // Declared before the load so that their sections find a handler. Both are locals and go before
  // the fixture does, hence the reset of the handle at the end.
  scenetest::Recorder trails("Trail", &calls), stubs("VfxStub", &calls);
  ASSERT_EQ(load("scenes/fx/fx.sbf"), 0) << reports.text();
  EXPECT_EQ(calls, (Calls{"import Trail 1", "import VfxStub 2", "import VfxStub 3", "after Trail 1", "after VfxStub 2",
                          "after VfxStub 3"}));
  void* data = nullptr;
  std::uint32_t size = 0;
  ASSERT_TRUE(handle->resolveReference(handle->referenceOfSection(1), &data, &size, 0));
  // The stream form: the root offset, then the image from byte 16.
  EXPECT_GT(size, 16u + 32u);
  ASSERT_TRUE(handle->resolveReference(handle->referenceOfSection(2), &data, &size, 0));
  EXPECT_EQ(size, 0u) << "a stub holds nothing";
  // Releases the scene while the two recorders still exist.
  handle.reset();
}

// An effect's particle slots reach the particle records of the sections it
// names, which load first.
TEST_F(SceneTest, EffectHoldersReachTheirParticleRecords) {
  dir.write("src/dust.particles",
            "alphaCurve 1 0\nredCurve 1 1\ngreenCurve 1 1\nblueCurve 1 1\nsizeCurve 1 2\n"
            "accelerationCurve 0 0\nframe 0 0 8 8\nlifetime 2\n");
  // systems=2,2 fills two slots from section 2, which stands after the holder. The root leaves
  // section 2 out, so it is loaded only because the holder names it.
  dir.write("src/fx.txt",
            "section EffectHolder name=Car_Dust group=dust attach=wheel_lf,wheel_rf systems=2,2\n"
            "section AnimDirectionalParams version=22 particles=dust.particles\n"
            "section EffectHolder name=Car_Quiet\n"
            "root 1,3\n");
  ASSERT_EQ(pack(dir / "src/fx.txt", dir / "scenes/fx/fx.sbf"), 0);
  // Both importers must exist before the load, as the holder's slots lead to records the other
  // importer handles.
  ASSERT_TRUE(part::AnimDirectionalParamsImporter::create());
  ASSERT_TRUE(vfx::EffectsHolderImporter::create());
  ASSERT_EQ(load("scenes/fx/fx.sbf"), 0) << reports.text();
  const auto& loaded = vfx::EffectsHolderImporter::get()->loaded;
  ASSERT_EQ(loaded.size(), 2u);
  // Refers to the record inside the loaded scene, so it is good only until the handle is reset.
  const vfx::EffectsHolderData& dust = *loaded[0].record;
  EXPECT_STREQ(dust.name, "Car_Dust");
  EXPECT_STREQ(dust.groupName, "dust");
  ASSERT_EQ(dust.attachmentCount, 2u);
  EXPECT_STREQ(dust.attachments[0].name, "wheel_lf");
  EXPECT_STREQ(dust.attachments[1].name, "wheel_rf");
  ASSERT_EQ(dust.particleCount, 2u);
  EXPECT_NE(dust.particles[0].get(), nullptr);
  // The slot holds the root of section 2 itself, not a copy; the second slot, naming the same
  // section, must give the same address.
  EXPECT_EQ(dust.particles[0].get(), handle->getReferenceRoot(handle->referenceOfSection(2)));
  EXPECT_EQ(dust.particles[1].get(), dust.particles[0].get());
  const vfx::EffectsHolderData& quiet = *loaded[1].record;
  EXPECT_STREQ(quiet.name, "Car_Quiet");
  // A group left out gives a null name, not an empty one, while attachments and systems left out
  // give counts of 0.
  EXPECT_EQ(quiet.groupName, nullptr);
  EXPECT_EQ(quiet.attachmentCount, 0u);
  EXPECT_EQ(quiet.particleCount, 0u);
  // The scene goes first, as its release still needs the importers destroyed below.
  handle.reset();
  vfx::EffectsHolderImporter::destroy();
  part::AnimDirectionalParamsImporter::destroy();
}

// Keeps the version and the bytes of the one section of its type.
class Keeper : public sbf2::HDL_IMPORT {
 public:
  explicit Keeper(const char* type) : HDL_IMPORT(type) {}
  bool OnDataImport(sbf2::SBF_LOADER_FAST*, std::uint32_t v, void* d, fs::FILE_BIN_READER*, std::uint32_t,
                    sbf2::DEBUG_INFO*) override {
    version = v;
    // Keeps the pointer, not a copy, so the bytes may be read only while the scene is loaded.
    data = static_cast<const char*>(d);
    return true;
  }
  std::uint32_t version = 0;
  const char* data = nullptr;
};

// The loading screen's record from its two names, after the widget
// prototype it depends on.
TEST_F(SceneTest, TheLoadingScreenRecordIsPackedFromItsNames) {
  // The manifest gives no version for the loading screen, so the tool has to fill it in.
  dir.write("src/lscreen.txt",
            "section Widget text=prototype\n"
            "section LoadingScreen deps=1 flashName=dswf/loading.dswf movieName=loading\n"
            "root 2\n");
  ASSERT_EQ(pack(dir / "src/lscreen.txt", dir / "common/lscreen.sbf"), 0);
  scenetest::Recorder widgets("Widget", &calls);
  Keeper screen("LoadingScreen");
  ASSERT_EQ(load("common/lscreen.sbf"), 0) << reports.text();
  // Stops the test before front() is called on an empty list.
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "import Widget 1");
  // The high half is layout version 4 and the low half the record size: 0x200 is 512 bytes, two
  // name fields of 256.
  EXPECT_EQ(screen.version, 0x00040200u);
  ASSERT_NE(screen.data, nullptr);
  EXPECT_STREQ(screen.data, "dswf/loading.dswf");
  // The second name starts at 256 however short the first one is.
  EXPECT_STREQ(screen.data + 256, "loading");
  // Both handlers are locals, so the scene has to be released before they go out of scope.
  handle.reset();
}

TEST_F(SceneTest, BadManifestsAreRefused) {
  // Each entry is a complete manifest. Some sit right at a limit: ref=2:0 needs bytes 2 to 5 of a
  // section with 5 bytes, one too few, and the long attach name has exactly 32 characters. Others
  // are well formed but ask for the impossible, such as an effect naming itself among its systems.
  const char* bad[] = {
      "section\n",
      "section Mesh file=x\n",
      "section Mesh deps=1,\n",
      "unknown line\n",
      "section Mesh file=3\n",        // no such file
      "file a.dat holds=7\n",         // no such file to hold
      "section Mesh from=absent.bin\n",
      "section Mesh hex=0g\n",
      "section Mesh texture=1\n",    // a texture for no particle record
      "section Mesh particles=absent.txt\n",
      "section Mesh hex=0011223344 ref=2:0\n",  // past the bytes
      "section Mesh hex=00112233 ref=0:1\n",    // itself
      "section Mesh hex=00112233 ref=0:9\n",    // no such section
      "section Mesh hex=00112233 ref=0\n",
      "section Mesh delay=0.1\n",  // a field of no record
      // colorB missing; delay twice
      "section Trail delay=0.1 alphaSpeed=1 maxCount=4 maxAlpha=1 trailsOnFrame=1 colorR=1 colorG=1\n",
      "section Trail delay=0.1 delay=0.2 alphaSpeed=1 maxCount=4 maxAlpha=1 trailsOnFrame=1 colorR=1 colorG=1 "
      "colorB=1\n",
      "section Trail delay=soon alphaSpeed=1 maxCount=4 maxAlpha=1 trailsOnFrame=1 colorR=1 colorG=1 colorB=1\n",
      "section Trail delay=inf alphaSpeed=1 maxCount=4 maxAlpha=1 trailsOnFrame=1 colorR=1 colorG=1 colorB=1\n",
      "section Trail speed=1 delay=0.1 alphaSpeed=1 maxCount=4 maxAlpha=1 trailsOnFrame=1 colorR=1 colorG=1 colorB=1\n",
      "section SparksManagerExporter SparkVelocity=4 MinScale=0.5 MaxScale=2 ScaleVelocity=1 TimeLeft=2 Spread=20 "
      "PositionSpread=0.25 MinCollisionSpeed=5 MaxCollisionSpeed=25 ReflectAngle=30 MaxSparksOnCollision=-9\n",
      "section SparksManagerExporter SparkVelocity=4 MinScale=0.5 MaxScale=2 ScaleVelocity=1 TimeLeft=2 Spread=20 "
      "PositionSpread=0.25 MinCollisionSpeed=5 MaxCollisionSpeed=25 ReflectAngle=30 MaxSparksOnCollision=2.5\n",
      "section VfxStub Spread=1\n",
      "section VfxStub hex=00 delay=1\n",  // fields and given bytes
      "section EffectHolder attach=wheel\n",                 // no name
      "section EffectHolder name=a name=b\n",
      "section EffectHolder name=a speed=1\n",
      "section EffectHolder name=a hex=00\n",
      "section EffectHolder name=a attach=wheel,\n",
      "section EffectHolder name=a attach=a_node_name_of_thirty_two_chars_\n",
      "section EffectHolder name=a systems=0\n",
      "section EffectHolder name=a systems=x\n",
      "section EffectHolder name=a systems=2\n",            // no such section
      "section EffectHolder name=a systems=1\n",            // itself
      "section Mesh text=a\nsection EffectHolder name=a systems=1\n",  // no particle record
      "section Mesh text=a\nsection EffectHolder name=a systems=1,1,1,1,1,1,1,1,1\n",
      "section LoadingScreen flashName=a.dswf\n",                        // no movieName
      "section LoadingScreen flashName=a.dswf movieName=m movieName=n\n",
      "section LoadingScreen flashName=a.dswf movieName=m speed=1\n",
      "section LoadingScreen flashName=a.dswf movieName=m hex=00\n",     // fields and given bytes
  };
  for (const char* text : bad) {
    dir.write("bad.txt", text);
    // The manifest's text is printed on failure, as the loop alone wouldn't tell which entry was
    // accepted.
    EXPECT_NE(pack(dir / "bad.txt", dir / "out/bad.sbf"), 0) << text;
  }
  // A name fills its 256-byte field with its end at most.
  for (std::size_t length : {255u, 256u}) {
    // 255 characters and the closing zero fill the field exactly; 256 leave no room for the zero.
    dir.write("name.txt", "section LoadingScreen flashName=" + std::string(length, 'f') + " movieName=m\n");
    // Compares success with the expected answer, so one line checks that 255 is accepted and 256
    // refused.
    EXPECT_EQ(pack(dir / "name.txt", dir / "out/name.sbf") == 0, length < 256) << length;
  }
}

}  // namespace
