/*
 * Checks how a project resolves a sound id when several banks supply it, and what happens to live
 * voices when a bank goes. The fixture builds projects and banks as plain objects, writes them as
 * image files, and loads them back through the engine's own loaders. The tests then add and remove
 * banks and judge the result by the resource an id yields and by the level and pitch of the
 * captured mix.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound/engine/project.h"
#include "sound/sound_instance.h"
#include "sound/tests/image_files.h"
#include "sound/tests/sound_test_support.h"
#include "sound/openal/memory_sound_resource.h"

namespace {

using namespace sound::engine;
using sound::win32::fmod::MemorySoundResource;

// A project with `ids` sound resource ids and nothing else, and banks whose
// entries name tone files (or none) by id.
class SoundBanks : public soundtest::LoopbackSound {
 protected:
  void SetUp() override {
    LoopbackSound::SetUp();
    writeSound("low.ogg", soundtest::encodeTone(platform::audio::FileFormat::kWav16, 440, 2));
    writeSound("high.ogg", soundtest::encodeTone(platform::audio::FileFormat::kWav16, 1760, 2));
  }
  void TearDown() override {
    // A test may leave banks in the project, so it is unloaded here, ahead of the base fixture's
    // own teardown.
    if (project) project->unload(pool);
    LoopbackSound::TearDown();
  }

  void loadProject(std::uint32_t ids) {
    // Default chains are enough, as their number sets which ids are valid. The vector has to
    // outlive blobOf, because p merely points to it.
    std::vector<ResourceChain> chains(ids);
    Project p;
    p.resourceChains = {chains.data(), ids};
    datacompile::ImageWriter writer;
    writer.add(&p);
    soundtest::writeFile(root / "sound.prj", soundtest::blobOf(writer, &p));
    project = sound::engine::loadProject("/sound.prj", pool);
    ASSERT_NE(project, nullptr);
  }

  struct Entry {
    std::uint32_t id;
    const char* file;  // null: an entry without a resource
  };
  SoundBank* loadBank(const char* name, const std::vector<Entry>& entries) {
    std::vector<MemorySoundResource> resources;
    // The infos keep addresses of elements of this vector, so a reallocation while it grows would
    // leave the earlier ones dangling.
    resources.reserve(entries.size());
    std::vector<SoundResourceInfo> infos(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      infos[i].resourceId = entries[i].id;
      if (!entries[i].file) continue;
      resources.emplace_back(entries[i].file);
      infos[i].resource = &resources.back();
    }
    SoundBank bank;
    bank.resources = {infos.data(), static_cast<std::uint32_t>(infos.size())};
    datacompile::ImageWriter writer;
    writer.add(&bank);
    if (!resources.empty()) writer.add(resources.data(), resources.size());
    soundtest::writeFile(root / name, soundtest::blobOf(writer, &bank));
    return loadSoundBank((std::string("/") + name).c_str(), pool);
  }

  // Zero crossings a second of the right channel since `from`.
  double pitchSince(std::size_t from) const {
    // A cycle crosses zero twice, hence the half. For example, 0.3 seconds of 440 Hz cross about
    // 264 times, which is 132 cycles, and 132 / 0.3 gives 440 again. An empty stretch gives 0
    // instead of a division by zero.
    std::size_t frames = mix.count() - from;
    return frames ? mix.zeroCrossings(1, from) * 0.5 * soundtest::kRate / frames : 0;
  }

  mem::PoolRef pool = mem::getSystemDefaultPool();
  Project* project = nullptr;
};

TEST_F(SoundBanks, TheFirstBankOfAnIdPlaysAndHandsItsVoicesToTheNext) {
  loadProject(1);
  SoundBank* first = loadBank("first.bnk", {{0, "/low.wav"}});
  SoundBank* second = loadBank("second.bnk", {{0, "/high.wav"}});
  ASSERT_TRUE(first && second);
  EXPECT_EQ(sound::engine::loadProject("/first.bnk", pool), nullptr);  // a bank is no project
  EXPECT_EQ(loadSoundBank("/sound.prj", pool), nullptr);
  ASSERT_TRUE(project->addBank(first));
  ASSERT_TRUE(project->addBank(second));
  // Adding a bank that is already in the project is refused.
  EXPECT_FALSE(project->addBank(second));
  sound::SoundResource* playing = project->getSoundResource(0);
  EXPECT_EQ(playing, first->resources[0].resource);
  sound::SoundInstance* voice = playing->createInstance(false);
  ASSERT_NE(voice, nullptr);
  ASSERT_TRUE(voice->play());
  run(0.3f);
  EXPECT_GT(mix.rms(0), 0.1);

  // The bank leaves the project before its memory goes, so the voice already belongs to the second
  // bank's resource when unload runs. Nothing may read first after that.
  project->removeBank(first);
  first->unload(pool);
  auto* next = static_cast<MemorySoundResource*>(project->getSoundResource(0));
  EXPECT_EQ(next, second->resources[0].resource);
  EXPECT_FALSE(next->instances().empty());  // the live voice moved over
  // Leaves what was mixed before the hand-over out of the checks below. The tolerance of 44 Hz is
  // a tenth of the pitch, far too narrow for the 1760 Hz of the other tone.
  std::size_t from = mark();
  run(0.3f);
  EXPECT_GT(mix.rms(0, from), 0.1);
  EXPECT_NEAR(pitchSince(from), 440, 44);  // still the first bank's sound
  voice->release();
}

TEST_F(SoundBanks, RemovingALaterBankLeavesTheHeadPlaying) {
  loadProject(1);
  SoundBank* first = loadBank("first.bnk", {{0, "/low.wav"}});
  SoundBank* second = loadBank("second.bnk", {{0, "/high.wav"}});
  ASSERT_TRUE(first && second);
  project->addBank(first);
  project->addBank(second);
  sound::SoundInstance* voice = project->getSoundResource(0)->createInstance(false);
  ASSERT_TRUE(voice && voice->play());
  project->removeBank(second);
  second->unload(pool);
  EXPECT_EQ(project->getSoundResource(0), first->resources[0].resource);
  std::size_t from = mark();
  run(0.3f);
  EXPECT_GT(mix.rms(0, from), 0.1);
  voice->release();
  project->removeBank(first);
  first->unload(pool);
  // Once its last bank is gone, the id resolves to null again.
  EXPECT_EQ(project->getSoundResource(0), nullptr);
  EXPECT_TRUE(project->banks.empty());
}

TEST_F(SoundBanks, EntriesWithoutResourcesAndIdsOutsideTheProject) {
  loadProject(2);
  SoundBank* empty = loadBank("empty.bnk", {{0, nullptr}, {1, nullptr}});
  ASSERT_NE(empty, nullptr);
  // Opened before the bank is loaded and added, so that a message from either step is caught.
  soundtest::LogCapture log;
  SoundBank* wide = loadBank("wide.bnk", {{7, "/low.wav"}, {1, "/high.wav"}});
  ASSERT_NE(wide, nullptr);
  project->addBank(empty);
  EXPECT_TRUE(project->addBank(wide));
  EXPECT_TRUE(log.saw("sound resource 7 skipped"));
  EXPECT_EQ(project->getSoundResource(0), nullptr);
  EXPECT_EQ(project->getSoundResource(1), nullptr);  // the empty bank's entry comes first
  EXPECT_EQ(project->getSoundResource(7), nullptr);
  project->removeBank(empty);  // nothing to wait for
  empty->unload(pool);
  // The 1 in resources[1] is the entry's place in the bank; the skipped entry for id 7 still takes
  // place 0.
  EXPECT_EQ(project->getSoundResource(1), wide->resources[1].resource);
  // The project's unload in TearDown takes the remaining bank with it.
}

}  // namespace
