// The rubbish importer's records and instances, on the recording device.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "scene/hdl_import.h"
#include "game/rubbish_grass/rubbish_importer.h"
#include "gfx/geo/instance_container.h"
#include "gfx/scene/render_item.h"
#include "gfx/tests/material_fixture.h"

namespace {

using game::RubbishImporter;
using game::rubbish_grass::Decal;
using game::rubbish_grass::DecalPrototype;
using game::rubbish_grass::Decals;
using Instance = RubbishImporter::Instance;

// Each test fills prototypes and decals through add, hands them over with attach and reads the
// result back with xs, which goes through the importer's own instance buffer.
class RubbishTest : public gfx::testing::MaterialFixture {
 protected:
  void SetUp() override {
    MaterialFixture::SetUp();
    ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
    ASSERT_TRUE(RubbishImporter::create());
  }
  // Taken down in the reverse of SetUp, so the importer goes while the import class and the device
  // are still there.
  void TearDown() override {
    RubbishImporter::destroy();
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
    MaterialFixture::TearDown();
  }
  static RubbishImporter& rubbish() { return *RubbishImporter::get(); }

  // The values 2, 3 and 4 differ so that xs can tell in which order they were stored. A decal
  // naming a prototype past the list still joins the image but raises no count.
  void add(float x, std::uint32_t prototype) {
    Decal d{};
    d.position[0] = x;
    d.up[1] = 1;
    d.a = 2, d.b = 3, d.c = 4;
    d.prototype = prototype;
    decals.push_back(d);
    if (prototype < prototypes.size()) ++prototypes[prototype].decalCount;
  }
  // The image only points into the two vectors, so growing either of them afterwards would leave
  // it with stale pointers.
  bool attach() {
    image = {static_cast<std::uint32_t>(prototypes.size()), prototypes.data(), static_cast<std::uint32_t>(decals.size()),
             decals.data()};
    return rubbish().attach(&image);
  }
  // An empty result stands for no record, nothing written or a failed lock.
  std::vector<float> xs(std::uint32_t prototype) {
    const game::rubbish_grass::InstancedDraw* draw = rubbish().drawOf(prototype);
    if (!draw) return {};
    std::vector<Instance> got(draw->container->written());
    void* data = nullptr;
    platform::gpu::Device& device = *gfx::system::RenderDevice::get()->device;
    if (got.empty() || device.lock(draw->container->currentBuffer(), 0, 0, &data, 0) != platform::gpu::OK) return {};
    std::memcpy(got.data(), data, got.size() * sizeof(Instance));
    device.unlock(draw->container->currentBuffer());
    std::vector<float> out;
    for (const Instance& i : got) {
      // a, b and c of 2, 3, 4 arrive reversed as 4, 3, 2.
      EXPECT_EQ(i.up[1], 1.0f);
      EXPECT_EQ(i.cba[0], 4.0f);
      EXPECT_EQ(i.cba[1], 3.0f);
      EXPECT_EQ(i.cba[2], 2.0f);
      out.push_back(i.position[0]);
    }
    return out;
  }

  gfx::InstanceProto proto;
  std::vector<DecalPrototype> prototypes;
  std::vector<Decal> decals;
  Decals image{};
};

TEST_F(RubbishTest, EachPrototypeWithDecalsHoldsThemInImageOrder) {
  prototypes.assign(3, DecalPrototype{&proto, material.get(), 0, nullptr});
  for (float x : {5.0f, 1.0f, 4.0f}) add(x, 0);
  add(7, 2);
  add(2, 0);
  add(9, 5);  // past the prototypes: skipped
  // Taken before attach, so the comparison after detach covers just what attaching created.
  const std::uint32_t before = fake().liveResources();
  ASSERT_TRUE(attach());
  // The 2 was added after prototype 2's decal, so the image interleaves prototypes and the order
  // within one must survive that.
  EXPECT_EQ(xs(0), std::vector<float>({5, 1, 4, 2}));
  EXPECT_EQ(xs(2), std::vector<float>({7}));
  EXPECT_EQ(rubbish().drawOf(1), nullptr) << "a prototype without decals gets no record";
  EXPECT_EQ(prototypes[1].renderRecord, nullptr);
  EXPECT_NE(prototypes[0].renderRecord, nullptr) << "the record goes into the prototype's slot";
  EXPECT_EQ(rubbish().drawOf(0)->item->material, material.get());

  rubbish().detach();
  for (const DecalPrototype& p : prototypes) EXPECT_EQ(p.renderRecord, nullptr);
  EXPECT_EQ(fake().liveResources(), before) << "the containers' buffers are released";
}

}  // namespace
