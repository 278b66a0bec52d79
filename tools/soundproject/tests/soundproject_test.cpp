/*
 * Tests the sound project tool from description text to playing sound. The fixture writes a
 * description into a source folder, compiles it into media/ and mounts that folder as the file
 * tree, so the sound engine loads the images by the paths it would use on the device. Images in
 * the native layout are loaded and compared field by field, and some are played into a recorded
 * mix whose pitch and level are measured. Images in the 32-bit layout are only read as bytes, by
 * the block sizes in their table. The last test feeds in faulty descriptions and checks the first
 * problem reported for each.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "datacompile/type/compiled_type.h"
#include "fs/drives/system.h"
#include "platform/audio/decoder.h"
#include "sound/engine/blend_audio_resource.h"
#include "sound/engine/emitter.h"
#include "sound/engine/emitter_parameters.h"
#include "sound/engine/event_action.h"
#include "sound/engine/hash_name.h"
#include "sound/engine/project.h"
#include "sound/engine/random_shuffle_player_resource.h"
#include "sound/engine/random_standard_player_resource.h"
#include "sound/engine/sequence_player_resource.h"
#include "sound/engine/simple_audio_resource.h"
#include "sound/sound_engine.h"
#include "sound/sound_instance.h"
#include "sound/tests/image_files.h"
#include "sound/tests/sound_test_support.h"
#include "sound/openal/memory_sound_resource.h"
#include "sound/openal/streamed_sound_resource.h"
#include "tools/soundproject/description.h"
#include "tools/soundproject/project_builder.h"

namespace {

using namespace tools::soundproject;
using sound::engine::hashName;

// Small enough that the first test can name each value. Sound ids 2 and 0 leave 1 free, which lets
// the test look up an id that no sound has, and max=LIMIT shows that a defined name is replaced by
// its number. Curve points are written in threes, beginning with x and y.
const char* const kDescription = R"(// a test project
#define LIMIT 2
parameter speed 0 0 100
parameter SFXVolume 1 0 1
curve pitch_up db 0 0 4 100 1200 4
curve slider linear 0 0 4 1 1 4
curve fall linear 1 1 4 10 0 4
attenuation near fall
group sfx volume=-3,-1,1
control sfx volume SFXVolume slider id=9
group engine parent=sfx max=LIMIT pitch=10,0,0
control engine pitch speed pitch_up
control engine volume SFXVolume slider
event start
event stop
tone beep sine 880 0.3 0.01 0.05
sound 2 beep memory tone:beep
sound 0 long stream tone:beep
)";

// A file that cannot be opened gives an empty vector, so a caller sees a missing output as a size
// or content mismatch.
std::vector<std::uint8_t> readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A description in a folder of its own, compiled by the library into media/,
// which the file tree mounts at "/".
class SoundProjectTool : public soundtest::LoopbackSound {
 protected:
  // The base fixture goes first because the file tree made here takes the place of its own. If the
  // tree cannot be created, the fatal assertion ends the set-up and the test body does not run.
  void SetUp() override {
    LoopbackSound::SetUp();
    ASSERT_TRUE(fs::System::Create(false));  // over the fixture's file tree
    const char* roots[] = {"/"};
    fs::System::MountDrives(roots);
  }
  void TearDown() override {
    fs::System::Destroy();  // the tree goes with it
    LoopbackSound::TearDown();
  }
  // Writes a source file below src/, making the folders its name asks for, and returns the host
  // path. The stream is a temporary, so the file is closed and complete before the path is handed
  // out.
  std::string write(const std::string& name, const std::string& text) {
    std::filesystem::path p = root / "src" / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << text;
    return p.string();
  }
  // Reads, builds and writes in that order and stops at the first step that fails, so a
  // description that was refused leaves no images from this call. The native layout is the default
  // because those images can be loaded back in this process.
  bool compile(const std::string& text, Problems* problems, const datacompile::Layout& layout = datacompile::nativeLayout()) {
    Description d;
    Output out;
    return readDescription(write("sound.snd", text), &d, problems) && build(d, layout, &out, problems) &&
           writeOutput(out, (root / "media").string(), problems);
  }
  // The first problem, or nothing.
  static std::string first(const Problems& p) { return p.empty() ? "" : p.lines()[0]; }

  mem::PoolRef pool = mem::getSystemDefaultPool();
};

// Compiles the small description and follows each of its records into the loaded project and bank,
// then plays one sound from the bank to show that the image and the file beside it belong
// together.
TEST_F(SoundProjectTool, TheImagesLoadBackFieldByField) {
  Problems problems;
  ASSERT_TRUE(compile(kDescription, &problems)) << first(problems);
  sound::engine::Project* p = sound::engine::loadProject("/media/sound.prj", pool);
  ASSERT_NE(p, nullptr);
  sound::engine::GameParameter* speed = p->findGameParameter(hashName("speed"));
  // The description spells it SFXVolume. Names are hashed without regard to case, so the
  // lower-case name finds the same parameter, as "STOP" finds the event further down.
  sound::engine::GameParameter* volume = p->findGameParameter(hashName("sfxvolume"));
  ASSERT_TRUE(speed && volume);
  EXPECT_EQ(speed->max, 100);
  EXPECT_EQ(volume->value, 1);
  ASSERT_EQ(p->resources.size(), 2u);
  // Nodes keep the order of their lines in the description: sfx comes first, engine second.
  sound::engine::ParamsModifierResource* sfx = p->resources[0].resource;
  sound::engine::ParamsModifierResource* engine = p->resources[1].resource;
  EXPECT_EQ(sfx->id, hashName("sfx"));
  EXPECT_EQ(sfx->parent, nullptr);
  ASSERT_EQ(sfx->children.size(), 1u);
  EXPECT_EQ(sfx->children[0].resource, engine);
  EXPECT_EQ(engine->parent, sfx);
  EXPECT_EQ(engine->maxInstances, 2);
  // The three numbers of volume= are offset, min and max, here -3, -1 and 1.
  EXPECT_FLOAT_EQ(sfx->volume.offset, -3);
  EXPECT_FLOAT_EQ(sfx->volume.min, -1);
  EXPECT_FLOAT_EQ(engine->pitch.offset, 10);
  ASSERT_EQ(sfx->volume.controls.size(), 1u);
  EXPECT_EQ(sfx->volume.controls[0].parameter, volume);
  // The id given as id=9 on the control line comes through unchanged.
  EXPECT_EQ(sfx->volume.controls[0].id, 9u);
  ASSERT_EQ(engine->pitch.controls.size(), 1u);
  EXPECT_EQ(engine->pitch.controls[0].parameter, speed);
  sound::engine::EmitterParameters values;
  // With nothing set for the emitter, speed counts with its own value of 0, where the curve gives
  // 0.
  EXPECT_FLOAT_EQ(engine->pitch.controls[0].evaluate(values), 0);
  values.set(speed, 50);
  // Halfway along the straight piece from (0, 0) to (100, 1200) the curve gives 1200 * 50 / 100 =
  // 600.
  EXPECT_FLOAT_EQ(engine->pitch.controls[0].evaluate(values), 600);
  // Listeners: every node with a control on the parameter, once each.
  ASSERT_EQ(volume->listeners.size(), 2u);
  // Listeners follow the order of the nodes. The engine group listens to both parameters, so it is
  // found here and is also the single listener of speed.
  EXPECT_EQ(volume->listeners[0].as<sound::engine::ParamsModifierResource>(), sfx);
  EXPECT_EQ(volume->listeners[1].as<sound::engine::ParamsModifierResource>(), engine);
  ASSERT_EQ(speed->listeners.size(), 1u);
  ASSERT_EQ(p->attenuations.size(), 1u);
  // The curve "fall" has two points, (1, 1) and (10, 0).
  EXPECT_EQ(p->attenuations[0].curve->count, 2u);
  EXPECT_NE(p->attenuations[0].rollOff, nullptr);
  ASSERT_EQ(p->events.size(), 2u);
  EXPECT_NE(p->findEvent(hashName("start")), nullptr);
  EXPECT_NE(p->findEvent(hashName("STOP")), nullptr);
  EXPECT_EQ(p->resourceChains.size(), 3u);

  sound::engine::SoundBank* bank = sound::engine::loadSoundBank("/media/sound.bnk", pool);
  ASSERT_NE(bank, nullptr);
  ASSERT_EQ(bank->resources.size(), 2u);
  // Sounds stay in the order of their lines and are not sorted by id: id 2 comes before id 0.
  EXPECT_EQ(bank->resources[0].resourceId, 2u);
  // The word memory or stream on the sound line decides the class that is loaded, so the cast is
  // the check of that word.
  auto* beep = dynamic_cast<sound::win32::fmod::MemorySoundResource*>(bank->resources[0].resource);
  ASSERT_NE(beep, nullptr);
  EXPECT_STREQ(beep->fileName(), "/beep.ogg");
  auto* streamed = dynamic_cast<sound::win32::fmod::StreamedSoundResource*>(bank->resources[1].resource);
  ASSERT_NE(streamed, nullptr);
  EXPECT_STREQ(streamed->fileName(), "/long.ogg");
  // Sounds are looked up by id through the project, which knows them only once the bank has been
  // added.
  ASSERT_TRUE(p->addBank(bank));
  EXPECT_EQ(p->getSoundResource(2), beep);
  EXPECT_EQ(p->getSoundResource(1), nullptr);

  // The sound files sit where the device looks for them, and play.
  sound::SoundInstance* voice = beep->createInstance(false);
  ASSERT_NE(voice, nullptr);
  ASSERT_TRUE(voice->play());
  // Shorter than the 0.3 s tone, so the recording does not run on into the silence after it.
  run(0.2f);
  EXPECT_GT(mix.rms(0), 0.1);
  // A sine crosses zero twice in each period, so half the crossings divided by the recorded
  // seconds is the frequency. The margin of 88 is a tenth of 880 Hz.
  EXPECT_NEAR(mix.zeroCrossings(0) * 0.5 * soundtest::kRate / mix.count(), 880, 88);
  voice->release();
  p->unload(pool);
}

// The block sizes of a 32-bit image, by type key.
std::uint32_t blockSize32(const std::vector<std::uint8_t>& image, std::uint32_t key) {
  // The first word holds the number of table entries above its low 8 bits: a header of 0x300 means
  // three entries. They start at byte 4, 8 bytes each, type key first and then block size. The
  // words are copied out because bytes in a vector need not be aligned for them. The image must
  // hold the whole table.
  std::uint32_t header;
  std::memcpy(&header, image.data(), 4);
  for (std::uint32_t i = 0; i < header >> 8; ++i) {
    std::uint32_t entry[2];
    std::memcpy(entry, image.data() + 4 + 8 * i, sizeof entry);
    if (entry[0] == key) return entry[1];
  }
  // No block has this key. As the tests expect sizes above zero, a type missing from the image
  // fails them too.
  return 0;
}

// One or more nodes of each playable kind, in the order the tests index them: sfx 0, a 1, b 2, seq
// 3, back 4, mix 5, pick 6, both 7, c 8, d 9, far 10. A new line in the middle shifts those
// indices and the block sizes expected in the 32-bit test. The tones lie far apart in pitch and
// have no fades, so the recording shows which one is sounding and where it ends.
const char* const kPlayable = R"(curve fall linear 1 1 4 10 0 4
attenuation near fall
tone low sine 440 0.1 0 0
tone high sine 1320 0.1 0 0
sound 0 low memory tone:low
sound 1 high memory tone:high
group sfx volume=-6,0,0
simple a 0 parent=sfx loop=2 extra=5 max=3
simple b 1 parent=sfx
loop seq a,b parent=sfx repeat=1
pingpong back b,a
shuffle mix a,b norepeat=1 repeat=-1
standard pick b,a norepeat=1 repeat=3 pitch=100,-50,50
blend both volume=-3,0,0
simple c 0 parent=both
simple d 1 parent=both
simple far 1 3d attenuation=near
)";

// Loads the playable nodes through the whole engine, checks the class and options of each kind,
// then plays the sequence and measures what was heard.
TEST_F(SoundProjectTool, PlayableNodesLoadWithTheirKindsAndPlay) {
  Problems problems;
  ASSERT_TRUE(compile(kPlayable, &problems)) << first(problems);
  using namespace sound::engine;
  sound::SoundEngine* engine = sound::SoundEngine::create(600);
  ASSERT_NE(engine, nullptr);
  ASSERT_TRUE(engine->loadProject("/media/sound.prj"));
  ASSERT_NE(engine->loadBank("/media/sound.bnk"), nullptr);
  Project* p = engine->project();
  ASSERT_EQ(p->resources.size(), 11u);
  // Groups and playable nodes share one list, so the index is the position among all node lines.
  auto node = [&](std::size_t i) { return p->resources[i].resource; };
  auto* a = dynamic_cast<SimpleAudioResource*>(node(1));
  auto* b = dynamic_cast<SimpleAudioResource*>(node(2));
  auto* seq = dynamic_cast<LoopSequence*>(node(3));
  auto* back = dynamic_cast<PingPongSequence*>(node(4));
  auto* mix = dynamic_cast<RandomShufflePlayerResource*>(node(5));
  auto* pick = dynamic_cast<RandomStandardPlayerResource*>(node(6));
  auto* both = dynamic_cast<BlendAudioResource*>(node(7));
  // A node loaded as the wrong class gives a null cast and stops the test here, before the
  // pointers are used.
  ASSERT_TRUE(a && b && seq && back && mix && pick && both);
  EXPECT_FALSE(node(0)->isAudioResource());
  EXPECT_EQ(a->soundIndex, 0u);
  EXPECT_EQ(a->loopCount, 2);
  EXPECT_EQ(a->is3D, 0);
  // No attenuation was named for this node, and the link stays null; the node far, below, has one.
  EXPECT_EQ(a->attenuation, nullptr);
  EXPECT_EQ(a->extra, 5u);
  EXPECT_EQ(a->maxInstances, 3);
  EXPECT_EQ(a->parent, node(0));
  EXPECT_EQ(b->soundIndex, 1u);
  auto* far = dynamic_cast<SimpleAudioResource*>(node(10));
  ASSERT_NE(far, nullptr);
  EXPECT_EQ(far->is3D, 1);
  // The node points at the project's own attenuation record and does not carry a copy.
  EXPECT_EQ(far->attenuation, &p->attenuations[0]);
  ASSERT_EQ(seq->items.size(), 2u);
  EXPECT_EQ(seq->items[0].as<SimpleAudioResource>(), a);
  EXPECT_EQ(seq->items[1].as<SimpleAudioResource>(), b);
  EXPECT_EQ(seq->repeatCount, 1);
  // This player lists b,a, the reverse of seq, which shows that items keep the written order and
  // not the order of the nodes.
  EXPECT_EQ(back->items[0].as<SimpleAudioResource>(), b);
  EXPECT_EQ(mix->noRepeat, 1u);
  // A repeat of -1 is accepted and stored as it is, while the table of malformed descriptions has
  // -2 refused.
  EXPECT_EQ(mix->repeatCount, -1);
  EXPECT_EQ(pick->noRepeat, 1u);
  EXPECT_EQ(pick->repeatCount, 3);
  EXPECT_FLOAT_EQ(pick->pitch.offset, 100);
  ASSERT_EQ(both->children.size(), 2u);
  // The children of the blend come from the parent=both on the lines of c and d, not from an item
  // list.
  EXPECT_EQ(both->children[0].resource, node(8));
  EXPECT_FLOAT_EQ(both->volume.offset, -3);

  // The sequence plays its two tones, one after the other.
  Emitter& e = engine->emitter(engine->createEmitter());
  Emitter::Playing playing = e.play(seq);
  ASSERT_NE(playing.instance, nullptr);
  // The instance handed back by play is started by this call.
  ASSERT_TRUE(playing.instance->resume());
  // Fifty steps of 0.01 s make 0.5 s, longer than the 0.4 s of sound. The emitter is updated after
  // each step so that the sequence can move on from one item to the next.
  for (int i = 0; i < 50; ++i) {
    sound::updateDevice(0.01f);
    e.update();
  }
  // With repeat=1 the sequence ends after one pass through its items.
  EXPECT_TRUE(playing.resourceInstance->isIdle());
  // Three times the low tone (loop 2), then the high one at the same level.
  auto at = [](double seconds) { return static_cast<std::size_t>(seconds * soundtest::kRate); };
  // The windows keep clear of the joins at 0.3 s and 0.4 s. A 440 Hz tone crosses zero about 246
  // times in 0.28 s, and 246 / 0.28 / 2 is about 440. The local variable mix hides the fixture's
  // recording, hence this->.
  EXPECT_NEAR(this->mix.zeroCrossings(0, at(0.01), at(0.29)) / 0.28 / 2, 440, 20);
  EXPECT_NEAR(this->mix.zeroCrossings(0, at(0.33), at(0.39)) / 0.06 / 2, 1320, 60);
  double low = this->mix.rms(0, at(0.01), at(0.29)), high = this->mix.rms(0, at(0.33), at(0.39));
  EXPECT_GT(low, 0.05);
  // Both tones have the same amplitude and both nodes hang under sfx, so the group's volume lowers
  // them alike and the ratio is 1.
  EXPECT_NEAR(high / low, 1, 0.1);
  // The last tone ends at 0.4 s, so from 0.45 s on the recording must be silent.
  EXPECT_LT(this->mix.rms(0, at(0.45)), 0.001);
  sound::destroyEngine();
}

// Checks the sizes of the node types as laid out for 32 bits. The image is not loaded, only its
// table is read.
TEST_F(SoundProjectTool, PlayableNodesInThe32BitLayout) {
  Problems problems;
  ASSERT_TRUE(compile(kPlayable, &problems, datacompile::layout32())) << first(problems);
  std::vector<std::uint8_t> project = readAll(root / "media/sound.prj");
  using datacompile::rttiDefOf;
  using namespace sound::engine;
  EXPECT_EQ(blockSize32(project, rttiDefOf<ParamsModifierResource>()), 72u);
  // Objects of one type share a block, so its size is the object size times their number: a, b, c,
  // d and far make five. The other kinds here occur once each.
  EXPECT_EQ(blockSize32(project, rttiDefOf<SimpleAudioResource>()), 5 * 100u);
  EXPECT_EQ(blockSize32(project, rttiDefOf<RandomShufflePlayerResource>()), 104u);
  EXPECT_EQ(blockSize32(project, rttiDefOf<RandomStandardPlayerResource>()), 104u);
  EXPECT_EQ(blockSize32(project, rttiDefOf<LoopSequence>()), 96u);
  EXPECT_EQ(blockSize32(project, rttiDefOf<PingPongSequence>()), 96u);
  EXPECT_EQ(blockSize32(project, rttiDefOf<BlendAudioResource>()), 80u);
}

// Compiles the description that comes with the sound data, so a change there that the tool
// refuses, or that drops an event or a sound id, fails here. It is read where it lies, because its
// sources are found relative to its own folder, and only the output goes to the test's media
// folder.
TEST_F(SoundProjectTool, TheDemoDescriptionCompilesAndLoads) {
  Problems problems;
  Description d;
  Output out;
  ASSERT_TRUE(readDescription(SOUND_DATA_DIR "/sound.snd", &d, &problems)) << first(problems);
  ASSERT_TRUE(build(d, datacompile::nativeLayout(), &out, &problems)) << first(problems);
  ASSERT_TRUE(writeOutput(out, (root / "media").string(), &problems)) << first(problems);
  sound::engine::Project* p = sound::engine::loadProject("/media/sound.prj", pool);
  ASSERT_NE(p, nullptr);
  sound::engine::SoundBank* bank = sound::engine::loadSoundBank("/media/sound.bnk", pool);
  ASSERT_NE(bank, nullptr);
  ASSERT_TRUE(p->addBank(bank));
  for (const char* name :
       {"engine_start", "engine_stop", "horn", "crash", "music_menu", "music_stop", "play_race_start"}) {
    sound::engine::Event* e = p->findEvent(hashName(name));
    ASSERT_NE(e, nullptr) << name;
    // Each of these events must have exactly one action; an action added to one of them needs a
    // change here.
    EXPECT_EQ(e->actions.size(), 1u) << name;
  }
  // Ids 0 to 4 must all have a sound in the bank.
  for (std::uint32_t id = 0; id < 5; ++id) EXPECT_NE(p->getSoundResource(id), nullptr) << id;
  p->unload(pool);
}

// Each kind of action appears once, shared between two events. The tone, the sound and the simple
// node are all called beep without a clash, and the actions on beep mean the node.
const char* const kActions = R"(
tone beep sine 880 0.3 0.01 0.05
sound 0 beep memory tone:beep
group sfx
simple beep 0 parent=sfx
event go
event calm
action go play beep fade=0.5,0,0.25 delay=100
action go volume sfx value=1,0,0
action calm stop sfx scope=others allemitters fade=1,0,0
action calm pause beep scope=all
action calm resume beep
action calm pitch beep value=-100,-10,10 absolute
)";

// Checks that each action lands under its own event, in the order of the lines, with its class,
// target and options intact.
TEST_F(SoundProjectTool, EventActionsLoadBackInTheirOrder) {
  using namespace sound::engine;
  Problems problems;
  ASSERT_TRUE(compile(kActions, &problems)) << first(problems);
  Project* p = loadProject("/media/sound.prj", pool);
  ASSERT_NE(p, nullptr);
  ParamsModifierResource* sfx = p->resources[0].resource;
  ParamsModifierResource* beep = p->resources[1].resource;
  Event* go = p->findEvent(hashName("go"));
  Event* calm = p->findEvent(hashName("calm"));
  ASSERT_TRUE(go && calm);
  ASSERT_EQ(go->actions.size(), 2u);
  ASSERT_EQ(calm->actions.size(), 4u);
  // The entries are held as generic references, so each is first taken as the common base and then
  // cast to the class its kind should have.
  auto action = [](Event* e, std::uint32_t i) { return e->actions[i].as<EventAction>(); };
  const auto* play = dynamic_cast<const PlayEventAction*>(action(go, 0));
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(play->target, beep);
  EXPECT_EQ(play->delay, 100u);
  EXPECT_FLOAT_EQ(play->fade.offset, 0.5f);
  // The fade is written as offset, min and max, like volume= on a group: 0.5, 0 and 0.25.
  EXPECT_FLOAT_EQ(play->fade.max, 0.25f);
  const auto* louder = dynamic_cast<const ChangeVolumeEventAction*>(action(go, 1));
  ASSERT_NE(louder, nullptr);
  EXPECT_EQ(louder->target, sfx);
  EXPECT_FLOAT_EQ(louder->value.offset, 1);
  // The change is relative unless the line carries the word absolute, as the pitch action at the
  // end does.
  EXPECT_EQ(louder->absolute, 0);
  const auto* stop = dynamic_cast<const StopEventAction*>(action(calm, 0));
  ASSERT_NE(stop, nullptr);
  // The word others in the description stands for every node but the target, and all stands for
  // kEverything.
  EXPECT_EQ(stop->scope, EventAction::kAllButTarget);
  EXPECT_EQ(stop->allEmitters, 1);
  EXPECT_EQ(action(calm, 1)->kind(), EventAction::kPause);
  EXPECT_EQ(action(calm, 1)->scope, EventAction::kEverything);
  EXPECT_EQ(action(calm, 2)->kind(), EventAction::kResume);
  const auto* pitch = dynamic_cast<const ChangePitchEventAction*>(action(calm, 3));
  ASSERT_NE(pitch, nullptr);
  EXPECT_FLOAT_EQ(pitch->value.min, -10);
  EXPECT_EQ(pitch->absolute, 1);
  p->unload(pool);
}

// The description has one action of each kind, so each block size is the size of a single object.
// The two actions that change a value take 44 bytes, 16 more than the others.
TEST_F(SoundProjectTool, EventActionsInThe32BitLayout) {
  Problems problems;
  ASSERT_TRUE(compile(kActions, &problems, datacompile::layout32())) << first(problems);
  std::vector<std::uint8_t> project = readAll(root / "media/sound.prj");
  using datacompile::rttiDefOf;
  using namespace sound::engine;
  EXPECT_EQ(blockSize32(project, rttiDefOf<PlayEventAction>()), 28u);
  EXPECT_EQ(blockSize32(project, rttiDefOf<StopEventAction>()), 28u);
  EXPECT_EQ(blockSize32(project, rttiDefOf<PauseEventAction>()), 28u);
  EXPECT_EQ(blockSize32(project, rttiDefOf<ResumeEventAction>()), 28u);
  EXPECT_EQ(blockSize32(project, rttiDefOf<ChangeVolumeEventAction>()), 44u);
  EXPECT_EQ(blockSize32(project, rttiDefOf<ChangePitchEventAction>()), 44u);
}

// Covers both kinds of file source: the WAV must come out as an Ogg file with the same channels,
// rate and length, the Ogg file byte for byte as it went in.
TEST_F(SoundProjectTool, WavSourcesAreEncodedAndOggSourcesCopied) {
  // Two channels, so that a mix-up of samples and frames in the encoding would show as a wrong
  // length.
  std::vector<std::uint8_t> wav = soundtest::encodeTone(platform::audio::FileFormat::kWav16, 330, 0.5, 2);
  std::vector<std::uint8_t> ogg = soundtest::encodeTone(platform::audio::FileFormat::kOggVorbis, 660, 0.5);
  soundtest::writeFile(root / "src/sounds/voice.wav", wav);
  soundtest::writeFile(root / "src/sounds/bell.ogg", ogg);
  Problems problems;
  ASSERT_TRUE(compile("sound 0 voice memory sounds/voice.wav\nsound 1 music/bell stream sounds/bell.ogg\n", &problems))
      << first(problems);
  // Equal bytes show that the file was not encoded a second time. The slash in the sound's name
  // becomes a folder below sound/.
  EXPECT_EQ(readAll(root / "media/sound/music/bell.ogg"), ogg);
  std::vector<std::uint8_t> encoded = readAll(root / "media/sound/voice.ogg");
  platform::audio::Decoder decoder;
  ASSERT_TRUE(decoder.open(encoded.data(), encoded.size()));
  EXPECT_EQ(decoder.channels(), 2);
  EXPECT_EQ(decoder.rate(), soundtest::kRate);
  // Half a second, within 0.01 s either way.
  EXPECT_NEAR(static_cast<double>(decoder.frames()), 0.5 * soundtest::kRate, 0.01 * soundtest::kRate);
  // Ogg pages begin with these four characters.
  EXPECT_EQ(std::memcmp(encoded.data(), "OggS", 4), 0);
}

// Runs the built program itself, so its command line and exit codes are covered as well as the
// library.
TEST_F(SoundProjectTool, TheProgramWritesThe32BitLayout) {
  write("sound.snd", kDescription);
  std::string command = std::string(SNDPROJECT) + " --layout32 " + (root / "src/sound.snd").string() + " " +
                        (root / "media32").string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::vector<std::uint8_t> project = readAll(root / "media32/sound.prj");
  std::vector<std::uint8_t> bank = readAll(root / "media32/sound.bnk");
  // Guards the table reads below, which take the header and entries straight from the bytes.
  ASSERT_GT(project.size(), 8u);
  ASSERT_GT(bank.size(), 8u);
  using datacompile::rttiDefOf;
  EXPECT_EQ(blockSize32(project, rttiDefOf<sound::engine::Project>()), 56u);
  // Two parameters, two events, two groups and two sounds, each pair in one block, against a
  // single project, attenuation and bank.
  EXPECT_EQ(blockSize32(project, rttiDefOf<sound::engine::GameParameter>()), 2 * 32u);
  EXPECT_EQ(blockSize32(project, rttiDefOf<sound::engine::Event>()), 2 * 12u);
  EXPECT_EQ(blockSize32(project, rttiDefOf<sound::engine::ParamsModifierResource>()), 2 * 72u);
  EXPECT_EQ(blockSize32(project, rttiDefOf<sound::engine::Attenuation>()), 12u);
  EXPECT_EQ(blockSize32(bank, rttiDefOf<sound::engine::SoundBank>()), 24u);
  EXPECT_EQ(blockSize32(bank, rttiDefOf<sound::engine::SoundResourceInfo>()), 2 * 16u);
  // A wrong command line is a usage error.
  EXPECT_EQ(std::system((std::string(SNDPROJECT) + " only-one-argument").c_str()) >> 8, 2);
}

// Each case is a whole description and a part of the first message it must give. Lines count from
// 1, so "event a" followed by "wobble 3" fails at sound.snd(2).
TEST_F(SoundProjectTool, MalformedDescriptionsAreRefusedWithTheirFileAndLine) {
  // A file that exists but does not decode, which must give a different message from a file that
  // is absent.
  write("noise.wav", "RIFF, but no sound in it");
  struct Case {
    const char* text;
    const char* problem;  // in the first problem reported
  } cases[] = {
      {"event a\nwobble 3\n", "sound.snd(2): unknown record \"wobble\""},
      {"parameter p 1 2\n", "sound.snd(1): expected: parameter"},
      {"parameter p one 0 1\n", "bad parameter values"},
      {"parameter p 0 5 1\n", "bad parameter values"},
      {"curve c db 0 0 4 1\n", "points come in threes"},
      {"curve c db 1 0 4 0 1 4\n", "must not go back in x"},
      {"group g volume=1,2\n", "bad volume"},
      {"control nobody volume p c\n", "unknown group \"nobody\""},
      {"group g\ngroup g\n", "sound.snd(2): group \"g\" is already defined at"},
      {"event Horn\nevent horn\n", "sound.snd(2): event \"horn\" has the hash of \"Horn\""},
      {"group a parent=c\ngroup b parent=a\ngroup c parent=b\n", "is its own ancestor"},
      {"group a parent=x\n", "unknown group \"x\""},
      {"group g\ncontrol g pitch speed up\n", "sound.snd(2): unknown parameter \"speed\""},
      {"curve c db 0 0 4\nattenuation w none\n", "unknown curve \"none\""},
      {"curve c db 0 0 4 1 0 4 2 0 4 3 0 4 4 0 4 5 0 4 6 0 4 7 0 4 8 0 4 9 0 4 10 0 4 11 0 4 12 0 4 13 0 4 14 0 4 "
       "15 0 4 16 0 4\nattenuation w c\n",
       "sound.snd(2): attenuation \"w\" has 17 points"},
      {"sound 0 a memory tone:missing\n", "unknown tone \"missing\""},
      {"sound 0 a memory nowhere.wav\n", "\"nowhere.wav\" cannot be read: no such file"},
      {"sound 0 a memory noise.wav\n", "sound.snd(1): sound source \"noise.wav\" cannot be read"},
      {"tone t sine 440 1 0 0\nsound 0 a memory tone:t\nsound 0 b memory tone:t\n", "sound id 0 is already used"},
      {"tone t hum 440 1 0 0\n", "bad waveform"},
      {"sound x a memory tone:t\n", "bad sound id"},
      {"sound 0 ../../outside memory tone:t\n", "bad sound name \"../../outside\""},
      {"sound 0 music/./menu memory tone:t\n", "bad sound name"},
      {"#include \"absent.snd\"\n", "Can't find #include file"},
      {"group g\nloop s g\n", "item \"g\" of \"s\" is a group, which cannot play"},
      {"loop s x\n", "unknown node \"x\""},
      {"loop s a,,b\n", "bad item list"},
      {"loop s a repeat=-2\n", "bad repeat count"},
      {"simple a\n", "expected: simple"},
      {"simple a 0 norepeat=1\n", "bad option \"norepeat=1\""},
      {"simple a 7\n", "node \"a\" plays sound id 7, which no sound has"},
      {"tone t sine 440 1 0 0\nsound 0 a memory tone:t\nsimple n 0 attenuation=none\n", "unknown attenuation \"none\""},
      {"simple a 0\nloop s a,s\n", "sound.snd(2): node \"s\" plays itself"},
      {"blend b\nloop s b parent=b\n", "plays itself"},
      {"group g\naction e stop g\n", "sound.snd(2): unknown event \"e\""},
      {"event e\naction e stop g\n", "unknown node \"g\""},
      {"event e\ngroup g\naction e play g\n", "sound.snd(3): event \"e\" plays \"g\", a group"},
      {"event e\ngroup g\naction e hum g\n", "bad action kind \"hum\""},
      {"event e\ngroup g\naction e volume g\n", "needs value="},
      {"event e\ngroup g\naction e volume g value=1,0,0 fade=1,0,0\n", "bad option \"fade=1,0,0\""},
      {"event e\ngroup g\naction e stop g scope=some\n", "bad scope \"some\""},
      {"event e\ngroup g\naction e stop g delay=-5\n", "bad delay"},
      {"event e\naction e stop\n", "expected: action"},
  };
  for (const Case& c : cases) {
    // A fresh list for each case, so the first problem belongs to this description. The
    // description file is written anew each time, while noise.wav stays beside it.
    Problems problems;
    EXPECT_FALSE(compile(c.text, &problems)) << c.text;
    // Only the first problem is compared, and only in part. A refusal without a report gives an
    // empty text and fails here too.
    EXPECT_NE(first(problems).find(c.problem), std::string::npos) << c.text << " gave: " << first(problems);
  }
}

}  // namespace
