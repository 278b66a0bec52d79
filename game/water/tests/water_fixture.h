/*
 * Builds a complete water record in memory and turns it into the section bytes and reader that an
 * import takes. A WaterImage owns the textures and frames its record points to, so it has to live
 * until section() has run. section() passes the record through the image writer, copies the result
 * into a buffer of its own and opens a reader over that buffer. A test may change the record
 * between the two steps; a change made afterwards no longer reaches the section.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "datacompile/writer/image_buffer.h"
#include "fs/streams/file_bin_reader.h"
#include "game/water/water_data.h"
#include "tools/image_writer/image_writer.h"
#include "tools/scene/scene_writer.h"

namespace game::watertest {

constexpr int kFrames = 8;

// A record whose divided values are positive and whose other values differ,
// so that a value sent to the wrong parameter shows.
struct WaterImage {
  WaterImage() {
    // Sized before data() is taken below; a later resize could move the frames and leave the
    // record's pointer dangling.
    frames.resize(kFrames);
    WaterData& d = record;
    d.foam = &foam;
    d.normalMap = &normal;
    d.caustics = frames.data();
    d.causticsFrames = kFrames;
    d.wave1 = {0.5f, 4.0f, 2.0f, 0.5f};
    d.wave2 = {-1.0f, 8.0f, 0.5f, 0.25f};
    d.waveBlendFactor = 0.3f;
    const float color[4] = {0.1f, 0.2f, 0.3f, 0.4f}, specular[4] = {0.5f, 0.6f, 0.7f, 0.8f};
    const float caustics[4] = {0.9f, 0.8f, 0.7f, 0.6f}, fog[4] = {0.25f, 0.35f, 0.45f, 0.55f};
    std::memcpy(d.color, color, sizeof color);
    std::memcpy(d.specular, specular, sizeof specular);
    std::memcpy(d.causticsColor, caustics, sizeof caustics);
    std::memcpy(d.fogColor, fog, sizeof fog);
    d.specularDistortion = 1.5f;
    d.cosinePower = 32.0f;
    d.diffuseInfluence = 0.125f;
    d.reflectionBlurFirst = 3.0f;
    d.reflectionBlurSecond = 5.0f;
    d.reflectionAmount = 0.65f;
    d.reflectionDistortionAmount = 0.05f;
    d.refractionAmount = 0.75f;
    d.refractionDistortionAmount = 0.06f;
    d.fresnelIndex = 3;
    d.fresnelMinValue = 0.05f;
    d.fresnelMaxValue = 0.95f;
    d.height = 1.5f;
    d.maxDepth = 4.0f;
    // Different powers of two: the inverses 0.5, 0.25 and 0.125 are exact and tell the three
    // lengths apart.
    d.halfWayLength[0] = 2.0f, d.halfWayLength[1] = 4.0f, d.halfWayLength[2] = 8.0f;
    d.causticsSpeed = 15.0f;
    d.causticsScale = 2.0f;
    d.fogDensity = 0.02f;
    d.fogMaxValue = 0.7f;
    d.wavePeriod = 2.0f;
    d.wavePhaseShift = 0.11f;
    d.waveSplashPower = 0.12f;
    d.waveReturnPower = 0.13f;
    d.waveAmplitude = 0.14f;
    d.waveAmplitudeVariation = 0.15f;
    d.waveAmplitudeVariationPhaseShift = 0.16f;
    d.foamPeriod1 = 3.0f;
    d.foamPeriod2 = 5.0f;
    d.foamPhaseShift1 = 0.21f;
    d.foamPhaseShift2 = 0.22f;
    d.foamAmplitude1 = 0.23f;
    d.foamAmplitude2 = 0.24f;
    d.foamDistortionFactor1_1 = 0.25f;
    d.foamDistortionFactor1_2 = 0.26f;
    d.foamDistortionFactor2_1 = 0.27f;
    d.foamDistortionFactor2_2 = 0.28f;
    d.foamIntensity1 = 0.29f;
    d.foamIntensity2 = 0.30f;
    d.foamDelta = 0.31f;
  }
  // A copied record would still point at the textures and frames of the image it came from.
  WaterImage(const WaterImage&) = delete;

  WaterData record{};
  WaterData::Texture foam, normal;
  std::vector<WaterData::Texture> frames;
};

// A section as the scene loader hands it over, relocated in place.
struct Section {
  // Declared before the reader, so it is destroyed after it: the reader is opened over this
  // memory.
  datacompile::ImageBuffer bytes;
  std::unique_ptr<fs::FILE_BIN_READER> reader;
  std::uint32_t root = 0;  // the record's offset in the section
};

// The record's "Water" section, as the writer makes it.
inline std::unique_ptr<Section> section(const WaterImage& image) {
  datacompile::ImageWriter writer;
  writer.add(&image.record);
  std::vector<std::uint8_t> bytes;
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; a failure
  // is recorded and the code goes on.
  EXPECT_TRUE(tools::scene::imageSection(writer, &image.record, &bytes));
  auto s = std::make_unique<Section>();
  EXPECT_TRUE(s->bytes.allocate(bytes.size(), 16));
  std::memcpy(s->bytes.data(), bytes.data(), bytes.size());
  // The section's first four bytes hold the record's offset. They come from the writer's output,
  // which an import into the buffer cannot change.
  std::memcpy(&s->root, bytes.data(), sizeof s->root);
  s->reader.reset(fs::FILE_BIN_READER::createOnMemory(s->bytes.data(), s->bytes.size(), false));
  return s;
}

}  // namespace game::watertest
