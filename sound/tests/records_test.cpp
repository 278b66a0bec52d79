/*
 * Checks the records of the OpenAL sound resources: their 32-bit sizes, the key of their voice
 * list, and a resource's way through an image. That way goes from a native object through
 * ImageWriter into a buffer, which ImageRelocator turns into live objects in place. A resource
 * that comes out must be able to play, and one that was no longer retained when written must be
 * refused.
 */
#include <gtest/gtest.h>

#include "datacompile/image/image_relocator.h"
#include "datacompile/rtti/rtti_table.h"
#include "datacompile/type/compiled_type.h"
#include "datacompile/type/layout.h"
#include "datacompile/writer/image_buffer.h"
#include "tools/image_writer/image_writer.h"
#include "sound/tests/sound_test_support.h"
#include "sound/openal/memory_sound_resource.h"
#include "sound/openal/streamed_sound_resource.h"

namespace {

using datacompile::layoutOf;
using datacompile::layout32;
using namespace sound::win32::fmod;

TEST(SoundRecords, SizesOfThe32BitLayout) {
  EXPECT_EQ(layoutOf<sound::SoundResource>(layout32()).size, 4u);
  EXPECT_EQ(layoutOf<BaseSoundResource>(layout32()).size, 16u);
  EXPECT_EQ(layoutOf<MemorySoundResource>(layout32()).size, 36u);
  EXPECT_EQ(layoutOf<StreamedSoundResource>(layout32()).size, 20u);
  EXPECT_EQ(layoutOf<VoiceList>(layout32()).size, 8u);
}

// makeRttiDef gives the key of a plain name, and the test applies the template rule by hand: the
// first argument times 3, the second times 17. The list has the item as its one argument, so Dummy
// ends up with 3 * 17 = 51.
TEST(SoundRecords, TheVoiceListKeyFollowsTheTemplateRule) {
  auto crc = datacompile::makeRttiDef;
  std::uint32_t item = crc("sound::IntrusiveDListItem") + 3 * crc("sound::win32::fmod::BaseSoundInstance") +
                       17 * crc("sound::Dummy");
  EXPECT_EQ(datacompile::rttiDefOf<VoiceList>(), crc("sound::IntrusiveDList") + 3 * item);
  EXPECT_NE(datacompile::recordOf<MemorySoundResource>(), nullptr);
  EXPECT_NE(datacompile::recordOf<StreamedSoundResource>(), nullptr);
}

class BankRecords : public soundtest::LoopbackSound {};

TEST_F(BankRecords, AResourceLoadedFromAnImagePlays) {
  // The sound is stored as tone.ogg while the resource asks for /tone.wav, so playing also depends
  // on the file being found under the other extension.
  writeSound("tone.ogg", soundtest::encodeTone(platform::audio::FileFormat::kWav16, 440, 0.3));
  MemorySoundResource written("/tone.wav");
  datacompile::ImageWriter writer;
  writer.add(&written);
  datacompile::ImageBuffer image;
  ASSERT_TRUE(writer.write(image));
  datacompile::ImageRelocator relocator;
  ASSERT_TRUE(relocator.relocate(image.data(), image.size()));
  // The writer knows where the native object was placed. Relocation works inside the buffer, so
  // that offset still holds afterwards.
  auto* loaded = relocator.objectAt<MemorySoundResource>(static_cast<std::uint64_t>(writer.offsetOf(&written)));
  ASSERT_NE(loaded, nullptr);
  EXPECT_STREQ(loaded->fileName(), "/tone.wav");
  EXPECT_TRUE(loaded->instances().empty());
  EXPECT_EQ(loaded->typeId(), datacompile::makeRttiDef("sound::win32::fmod::MemorySoundResource"));
  sound::SoundInstance* v = loaded->createInstance(false);
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->play());
  // The tone lasts 0.3 seconds, so it is still sounding after 0.1 and the mix cannot be silent.
  run(0.1f);
  EXPECT_GT(mix.rms(0), 0.1);
  // The instance belongs to a resource that lives inside the image, so it goes before the image is
  // unrelocated.
  v->release();
  EXPECT_TRUE(relocator.unrelocate(image.data(), image.size()));
}

TEST_F(BankRecords, ARecordNotRetainedIsRefused) {
  MemorySoundResource written("/tone.wav");
  written.release();  // not made by the device: stays, no longer retained
  EXPECT_FALSE(written.isRetained());
  datacompile::ImageWriter writer;
  writer.add(&written);
  datacompile::ImageBuffer image;
  // Writing does not look at the retained state; the refusal comes when the image is relocated.
  ASSERT_TRUE(writer.write(image));
  datacompile::ImageRelocator relocator;
  EXPECT_FALSE(relocator.relocate(image.data(), image.size()));
}

}  // namespace
