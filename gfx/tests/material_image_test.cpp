/*
 * Writes materials into data images, loads them by relocating the bytes in place and checks what
 * comes out: resolved textures, kept values, and stored sizes under the 32-bit layout. The usual
 * path is write, then fillHandle to name a texture as a loader would, then relocate, and at the
 * end unrelocate with a new relocator. Images with bad slots or a misplaced value block must be
 * refused with their bytes unchanged.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "datacompile/image/image_format.h"
#include "datacompile/image/image_relocator.h"
#include "datacompile/type/compiled_type.h"
#include "datacompile/type/layout.h"
#include "datacompile/writer/image_buffer.h"
#include "datamng/do_nothing_pool.h"
#include "datamng/ext_pointer_table.h"
#include "datamng/data_management.h"
#include "core/tests/log_capture.h"
#include "fs/async/mount_table.h"
#include "gfx/material/material.h"
#include "gfx/tests/material_fixture.h"
#include "math/types/color.h"
#include "tools/image_writer/image_writer.h"

namespace gfx {
namespace {

using datacompile::ImageBuffer;
using datacompile::ImageRelocator;
using datacompile::ImageWriter;
using testing::TestParams;
using testing::TestShader;
using testing::wordAt;

// A material of the test shader written into an image beside its shader.
class MaterialImageTest : public testing::MaterialFixture {
 protected:
  bool write(ImageBuffer& image, ImageWriter& writer) {
    writer.add(&shader);
    writer.add(material.get());
    return writer.write(image);
  }
  // What the data-file loader does before relocation: the base texture's handle names its texture.
  void fillHandle(ImageBuffer& image, ImageWriter& writer) {
    // A negative offset would mean the handle is not in the image, so it is checked before it is
    // added to the data pointer.
    std::int64_t at = writer.offsetOf(material->getTextureHandle(0));
    ASSERT_GE(at, 0);
    reinterpret_cast<datamng::ExtPointerData*>(image.data() + at)->setStatic(red);
  }
};

TEST_F(MaterialImageTest, ALoadedMaterialResolvesItsTexturesAndUnloads) {
  material->setColor(TestParams::kTint, math::Color{0.5f, 0.25f, 1.0f, 1.0f});
  material->setSamplerState(TestParams::kDetail, 0x485201);
  ImageWriter writer;
  ImageBuffer image;
  ASSERT_TRUE(write(image, writer));
  fillHandle(image, writer);

  ImageRelocator r;
  ASSERT_TRUE(r.relocate(image.data(), image.size()));
  Material* loaded = r.objectAt<Material>(static_cast<std::uint64_t>(writer.offsetOf(material.get())));
  ASSERT_NE(loaded, nullptr);
  ASSERT_NE(loaded->getShader(), nullptr);
  // The shader was written beside the material, so the loaded material has to point at the image's
  // copy and not at the fixture's object.
  EXPECT_NE(loaded->getShader(), &shader);
  EXPECT_EQ(loaded->getShader()->findParam("BASETEXTURE"), TestParams::kBase);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(loaded->getValues()) % 16, 0u);
  EXPECT_EQ(wordAt(*loaded, 128), red->deviceTexture.value) << "word 0 resolved";
  // The base texture was given no sampler state, so its second word still holds the default of a
  // new material; the detail slot at 304 shows the opposite, a set sampler without a texture.
  EXPECT_EQ(wordAt(*loaded, 132), 0x9201u);
  EXPECT_EQ(wordAt(*loaded, 304), 0u) << "an empty handle resolves to none";
  EXPECT_EQ(wordAt(*loaded, 308), 0x485201u);
  EXPECT_EQ(loaded->getTexture(TestParams::kBase), red);
  float tint[4];
  ASSERT_TRUE(loaded->getFloatArray(TestParams::kTint, tint, 4));
  EXPECT_EQ(tint[1], 0.25f);
  loaded->apply();
  EXPECT_EQ(fake().texture(0), red->deviceTexture);

  // The copy equals the loaded material, which takes the same shader, so it still depends on the
  // image and has to be destroyed before the image is undone.
  Material* copy = Material::clone(loaded, nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->isEqual(*loaded));
  Material::destroy(copy, nullptr);

  ImageRelocator undo;
  ASSERT_TRUE(undo.unrelocate(image.data(), image.size()));
  EXPECT_TRUE(reinterpret_cast<datamng::ExtPointerData*>(image.data() + writer.offsetOf(material->getTextureHandle(0)))
                  ->isEmpty());
}

// The texture record travels in the image too, its pixels registered under its
// name as the data-file loader would have them; the material's base handle
// names the record.
class MaterialTextureImageTest : public MaterialImageTest {
 protected:
  // The data tables must be up and the pixel registered before an image loads, since the texture
  // finds its pixels by the name "greenTex". The pool that does nothing fits a pixel that is a
  // member of the fixture and must not be freed.
  void SetUp() override {
    ASSERT_TRUE(fs::async::MountTable::create());
    ASSERT_TRUE(datamng::initialize("", datamng::kGameTableNodes, datamng::kGameCommonPoolSize));
    ASSERT_TRUE(datamng::ExtPointerTable::registerStatic("greenTex", &pixel, sizeof pixel,
                                                          mem::PoolRef(datamng::getDoNothingPool())));
    MaterialImageTest::SetUp();
  }
  // The reverse of SetUp: the material and textures go while data management is still running.
  void TearDown() override {
    MaterialImageTest::TearDown();
    datamng::shutdown();
    fs::async::MountTable::destroy();
  }

  std::uint32_t pixel = 0xFF00FF00;
  testing_output::LogCapture reports;
};

TEST_F(MaterialTextureImageTest, TheMaterialTakesTheDeviceTextureMadeAsTheImageLoads) {
  // The name has to match the registered one exactly in use here, "greenTex", for the record to
  // find its pixel.
  tex::win32::Texture record(1, 1, "greenTex", platform::gpu::FMT_A8R8G8B8, false, 1);
  ImageWriter writer;
  writer.add(&shader);
  writer.add(&record);
  writer.add(material.get());
  ImageBuffer image;
  ASSERT_TRUE(writer.write(image));
  // The handle is given the address of the record inside the image, not of the local record, so
  // the material ends up with the texture that loads beside it.
  std::byte* recordInImage = image.data() + writer.offsetOf(&record);
  reinterpret_cast<datamng::ExtPointerData*>(image.data() + writer.offsetOf(material->getTextureHandle(0)))
      ->setStatic(recordInImage);

  // Counted before the load, so a device texture made by relocate and released by unrelocate
  // brings the number back to this value.
  std::uint32_t live = fake().liveResources();
  ImageRelocator r;
  ASSERT_TRUE(r.relocate(image.data(), image.size()));
  auto* texture = r.objectAt<tex::win32::Texture>(static_cast<std::uint64_t>(writer.offsetOf(&record)));
  Material* loaded = r.objectAt<Material>(static_cast<std::uint64_t>(writer.offsetOf(material.get())));
  ASSERT_NE(texture, nullptr);
  ASSERT_NE(loaded, nullptr);
  ASSERT_TRUE(texture->deviceTexture) << reports.text();
  // Equal words show that the device texture existed by the time the material resolved its slot;
  // resolved earlier, the word could not hold its handle.
  EXPECT_EQ(wordAt(*loaded, 128), texture->deviceTexture.value);
  EXPECT_EQ(loaded->getTexture(TestParams::kBase), texture);
  loaded->apply();
  EXPECT_EQ(fake().texture(0), texture->deviceTexture);

  ImageRelocator undo;
  ASSERT_TRUE(undo.unrelocate(image.data(), image.size()));
  EXPECT_EQ(fake().liveResources(), live) << "the device texture went with the image";
}

TEST_F(MaterialImageTest, TheThirtyTwoBitLayoutKeepsTheStoredSizes) {
  // The sizes are checked twice: as computed from the types for four-byte pointers, and then as
  // found in the block table of a written image.
  datacompile::Layout pc = datacompile::layout32();
  EXPECT_EQ(datacompile::layoutOf<Shader>(pc).size, 16u);
  EXPECT_EQ(datacompile::layoutOf<Shader::ParamInfo>(pc).size, 12u);
  EXPECT_EQ(datacompile::layoutOf<Material>(pc).size, 20u);
  EXPECT_EQ(datacompile::layoutOffsetOf(&Shader::ParamInfo::valueOffset, pc), 6);

  // The blocks of a 32-bit image hold objects of those sizes.
  ImageWriter writer(pc);
  ImageBuffer image;
  ASSERT_TRUE(write(image, writer));
  std::uint32_t header;
  std::memcpy(&header, image.data(), sizeof header);
  // The block count sits in the upper bits of the first word. Each table entry read below starts
  // with a type word followed by a size word.
  std::uint32_t blocks = header >> datacompile::kImageCountShift;
  // Starting at zero makes a type that is not in the table fail the size checks.
  std::uint32_t materials = 0, shaders = 0;
  for (std::uint32_t i = 0; i < blocks; ++i) {
    const std::byte* e = image.data() + datacompile::imageTableOffset(4) + datacompile::imageEntrySize(4) * i;
    std::uint32_t type, size;
    std::memcpy(&type, e, 4);
    std::memcpy(&size, e + 4, 4);
    if (type == datacompile::rttiDefOf<Material>()) materials = size;
    if (type == datacompile::rttiDefOf<TestShader>()) shaders = size;
  }
  EXPECT_EQ(materials, 20u);
  EXPECT_EQ(shaders, 16u);
}

TEST_F(MaterialImageTest, AMaterialThatDoesNotFitItsShaderIsRefused) {
  // The material's own block and handles stay as they were while the shader's description changes.
  // It has two texture handles, so slots 0 and 1 exist and 2 does not; a texture slot of 4 bytes
  // has no room for the sampler word after the texture word.
  struct Case {
    const char* name;
    std::function<void()> spoil;
  };
  // Each case changes the shader under the material before the image is written.
  const Case cases[] = {
      {"a slot past the block", [&] { table.params[TestParams::kScale].valueOffset = 312; }},
      {"a texture slot past the handles", [&] { table.params[TestParams::kDetail].textureSlot = 2; }},
      {"a texture slot of one word", [&] { table.params[TestParams::kBase].valueSize = 4; }},
      {"a value size the shader does not have",
       [&] {
         // Rebuilt with a size 16 bytes larger, so the shader expects more than the material's
         // block holds.
         shader.~TestShader();
         new (&shader) TestShader(table.params, TestParams::kCount, TestParams::kValueSize + 16);
       }},
  };
  for (const Case& c : cases) {
    TestParams fresh;
    // Undoes the case before, so each row has just one thing wrong. The shader is then rebuilt at
    // the same address, which keeps the material's pointer to it good.
    std::memcpy(table.params, fresh.params, sizeof table.params);
    shader.~TestShader();
    new (&shader) TestShader(table.params, TestParams::kCount, TestParams::kValueSize);
    c.spoil();
    ImageWriter writer;
    ImageBuffer image;
    ASSERT_TRUE(write(image, writer)) << c.name;
    fillHandle(image, writer);
    // Taken after the handle is filled, so the comparison shows only what the refused relocation
    // did.
    std::vector<std::byte> before(image.data(), image.data() + image.size());
    ImageRelocator r;
    EXPECT_FALSE(r.relocate(image.data(), image.size())) << c.name;
    EXPECT_TRUE(std::memcmp(before.data(), image.data(), image.size()) == 0) << c.name << ": bytes changed";
    // No unrelocate follows a refusal, so the handle would still name the texture; it is emptied
    // by hand before the buffer goes.
    reinterpret_cast<datamng::ExtPointerData*>(image.data() + writer.offsetOf(material->getTextureHandle(0)))
        ->setName(nullptr);
  }
}

TEST_F(MaterialImageTest, AValueBlockOverTypedObjectsIsRefused) {
  ImageWriter writer;
  ImageBuffer image;
  ASSERT_TRUE(write(image, writer));
  std::int64_t materialAt = writer.offsetOf(material.get());
  std::int64_t valuesAt = writer.offsetOf(reinterpret_cast<const MaterialValueByte*>(material->getValues()));
  std::int64_t shaderAt = writer.offsetOf(static_cast<const TestShader*>(&shader));
  ASSERT_GE(valuesAt, 0);
  ASSERT_GT(shaderAt, valuesAt) << "the raw data comes first";
  // Move the block up past the end of the raw data, over the typed objects after
  // it: the setters would write over their virtual tables and pointers.
  std::int64_t fieldAt = -1;
  // Finds the material's pointer to its values. A stored pointer is the distance from its own
  // position to its target, so with the field at 200 and the values at 64 it would hold -136. The
  // object is searched in steps of 8 bytes, the size of one stored pointer.
  for (std::int64_t k = 0; k < 40 && fieldAt < 0; k += 8) {
    std::int64_t stored;
    std::memcpy(&stored, image.data() + materialAt + k, sizeof stored);
    if (materialAt + k + stored == valuesAt) fieldAt = materialAt + k;
  }
  ASSERT_GE(fieldAt, 0);
  // The new distance is again measured from the field. Moving by 64, a multiple of 16, keeps the
  // block's alignment, so that cannot be the cause of the refusal.
  std::int64_t moved = valuesAt + 64 - fieldAt;
  std::memcpy(image.data() + fieldAt, &moved, sizeof moved);
  std::vector<std::byte> before(image.data(), image.data() + image.size());
  testing_output::LogCapture reports;
  ImageRelocator r;
  EXPECT_FALSE(r.relocate(image.data(), image.size()));
  // The report is checked as well, because a refusal for some other reason would also return
  // false.
  EXPECT_NE(reports.text().find("a run of values past its block of raw data"), std::string::npos) << reports.text();
  EXPECT_EQ(std::memcmp(before.data(), image.data(), image.size()), 0);
}

}  // namespace
}  // namespace gfx
