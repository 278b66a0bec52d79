/*
 * Checks the sound project records from three sides: their sizes and type keys, the lookups and
 * clamps they offer in memory, and their loading from an image file. The loading tests share
 * ProjectSource, which links native objects into a small project, has ImageWriter turn it into a
 * blob and can tell where a field landed in that blob. The blob goes to disk or into a fake driver
 * and comes back through loadProject(), which gives a usable project or refuses and logs a reason.
 * A project that loads is given back with unload() to the pool it was loaded from.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "datacompile/type/compiled_type.h"
#include "datacompile/type/layout.h"
#include "fs/async/driver_host_path.h"
#include "fs/async/mount_table.h"
#include "fs/tests/fake_driver.h"
#include "sound/engine/emitter_parameters.h"
#include "sound/engine/event_action.h"
#include "sound/engine/hash_name.h"
#include "sound/engine/params_modifier_resource_ptr.h"
#include "sound/engine/project.h"
#include "sound/engine/real_time_parameter_control.h"
#include "sound/null/null_roll_off_curve.h"
#include "sound/pool_allocator.h"
#include "sound/system.h"
#include "sound/tests/image_files.h"
#include "sound/tests/sound_test_support.h"
#include "tools/image_writer/image_writer.h"

namespace {

using namespace sound::engine;
using datacompile::layout32;
using datacompile::layoutOf;
using datacompile::rttiDefOf;
using sound::Curve;
using sound::CurvePoint;
using sound::Dummy;
using sound::IntrusiveDList;
using sound::IntrusiveDListItem;

using soundtest::size32;

// The sizes are computed for a 32-bit layout instead of being taken with sizeof, so the expected
// numbers hold on a 64-bit build too. An Event, for example, is a 4-byte name hash plus an 8-byte
// Array of actions, 12 in all.
TEST(SoundProjectRecords, SizesOfThe32BitLayout) {
  struct Row {
    const char* type;
    std::uint32_t size;
    std::uint32_t expected;
  } rows[] = {
      {"Project", size32<Project>(), 56},
      {"SoundBank", size32<SoundBank>(), 24},
      {"SoundResourceInfo", size32<SoundResourceInfo>(), 16},
      {"Event", size32<Event>(), 12},
      {"GameParameter", size32<GameParameter>(), 32},
      {"Attenuation", size32<Attenuation>(), 12},
      {"Serializable", size32<Serializable>(), 8},
      {"ParamsModifierResourcePtr", size32<ParamsModifierResourcePtr>(), 4},
      {"cstl::Pointer<char>", size32<cstl::Pointer<char>>(), 4},
      {"Array<Event>", size32<Array<Event>>(), 8},
      {"Array<cstl::Pointer<char>>", size32<Array<cstl::Pointer<char>>>(), 8},
      {"Array<ResourceChain>", size32<Array<ResourceChain>>(), 8},
      {"ResourceChain", size32<ResourceChain>(), 8},
      {"BankList", size32<BankList>(), 8},
      {"IntrusiveDListItem<SoundBank>", size32<IntrusiveDListItem<SoundBank>>(), 8},
      {"IntrusiveDListItem<GameParameter>", size32<IntrusiveDListItem<GameParameter>>(), 8},
      {"ParamsModifierResource", size32<ParamsModifierResource>(), 72},
      {"ValueModifierResource", size32<ValueModifierResource>(), 12},
      {"RegulatedValueModifierResource", size32<RegulatedValueModifierResource>(), 20},
      {"RealTimeParameterControl", size32<RealTimeParameterControl>(), 16},
  };
  for (const Row& r : rows) EXPECT_EQ(r.size, r.expected) << r.type;
  // Offsets catch what the sizes miss: two fields of equal size that change places leave the total
  // as it was.
  EXPECT_EQ(datacompile::layoutOffsetOf(&ParamsModifierResource::volume, layout32()), 12);
  EXPECT_EQ(datacompile::layoutOffsetOf(&ParamsModifierResource::children, layout32()), 52);
  EXPECT_EQ(datacompile::layoutOffsetOf(&ParamsModifierResource::id, layout32()), 68);
  // The offsets agree with the table above: resourceChains starts at 48 and its Array takes 8
  // bytes, which makes the 56 of Project. The 4-byte next at 12 makes the 16 of SoundResourceInfo.
  EXPECT_EQ(datacompile::layoutOffsetOf(&Project::resourceChains, layout32()), 48);
  EXPECT_EQ(datacompile::layoutOffsetOf(&SoundResourceInfo::next, layout32()), 12);
}

// CRC-32 of the name's characters without the closing zero. It calls zlib directly, so the
// expected keys do not come from the code that makes the tested ones.
std::uint32_t crc(const char* name) {
  return static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(name), static_cast<uInt>(std::strlen(name))));
}

// Stands for the sequence player of the playback code: only its key is asked for.
template <int N>
struct SequenceKey {
  // The key is built from this name and RttiArguments, not from the C++ name of the struct, so
  // SequenceKey can stand in under another name.
  static constexpr const char* kRttiName = "sound::engine::SequencePlayerResource";
  using RttiArguments = std::tuple<std::integral_constant<int, N>>;
  // No fields are described, as the key does not depend on them.
  template <typename F>
  static void fields(F&) {}
};

// A template's key is the CRC of its own name plus the keys of its arguments, the first times 3
// and the second times 17. The sums are unsigned 32-bit and wrap around. An integer argument
// counts with its value, so SequenceKey<1> adds 3 * 1 and SequenceKey<0> adds nothing.
TEST(SoundProjectRecords, TypeKeysAreTheCrcOfTheNamesByTheTemplateRule) {
  std::uint32_t pointer = crc("cstl::Pointer") + 3 * crc("char");
  // BankList holds this item as its one argument, so its row is this sum times 3: the factors 1, 3
  // and 17 become the 3, 9 and 51 written out there.
  std::uint32_t bankItem = crc("sound::IntrusiveDListItem") + 3 * crc("sound::engine::SoundBank") + 17 * crc("sound::Dummy");
  struct Row {
    const char* type;
    std::uint32_t key;
    std::uint32_t expected;
  } rows[] = {
      {"Project", rttiDefOf<Project>(), crc("sound::engine::Project")},
      {"SoundBank", rttiDefOf<SoundBank>(), crc("sound::engine::SoundBank")},
      {"GameParameter", rttiDefOf<GameParameter>(), crc("sound::engine::GameParameter")},
      {"ParamsModifierResource", rttiDefOf<ParamsModifierResource>(), crc("sound::engine::ParamsModifierResource")},
      {"cstl::Pointer<char>", rttiDefOf<cstl::Pointer<char>>(), pointer},
      {"Array<cstl::Pointer<char>>", rttiDefOf<Array<cstl::Pointer<char>>>(), crc("sound::engine::Array") + 3 * pointer},
      {"Array<RealTimeParameterControl>", rttiDefOf<Array<RealTimeParameterControl>>(),
       crc("sound::engine::Array") + 3 * crc("sound::engine::RealTimeParameterControl")},
      {"BankList", rttiDefOf<BankList>(),
       crc("sound::IntrusiveDList") + 3 * crc("sound::IntrusiveDListItem") + 9 * crc("sound::engine::SoundBank") +
           51 * crc("sound::Dummy")},
      {"the bank item", rttiDefOf<IntrusiveDListItem<SoundBank>>(), bankItem},
      {"Array<ResourceChain>", rttiDefOf<Array<ResourceChain>>(),
       crc("sound::engine::Array") + 3 * (crc("sound::IntrusiveDList") + 3 * crc("sound::engine::SoundResourceInfo"))},
      {"SequencePlayerResource<1>", rttiDefOf<SequenceKey<1>>(), crc("sound::engine::SequencePlayerResource") + 3},
      {"SequencePlayerResource<0>", rttiDefOf<SequenceKey<0>>(), crc("sound::engine::SequencePlayerResource")},
  };
  for (const Row& r : rows) EXPECT_EQ(r.key, r.expected) << r.type;
  // A key can be computed for a type that has no record, so the presence of the records is checked
  // apart from the keys.
  EXPECT_NE(datacompile::recordOf<Project>(), nullptr);
  EXPECT_NE(datacompile::recordOf<SoundBank>(), nullptr);
}

// The hashes lie on both sides of 0x80000000. Compared as signed numbers, 0x80000000 would sort
// below 5 and the ascending order the lookup relies on would be lost.
TEST(SoundProjectLookup, FindsOnlyExactUnsignedHashes) {
  std::vector<Event> events(4);
  const std::uint32_t hashes[] = {5, 0x7FFFFFFF, 0x80000000, 0xFFFFFFF0};
  // The hashes are given in ascending order, as a loaded project must have them.
  for (int i = 0; i < 4; ++i) events[i].nameHash = hashes[i];
  Project p;
  p.events = {events.data(), 4};
  struct Case {
    std::uint32_t hash;
    // The misses sit right beside stored hashes, such as 6 after 5 and 0x7FFFFFFE before
    // 0x7FFFFFFF, so a lookup that returns the nearest entry fails here.
    int found;  // index, or -1
  } cases[] = {{5, 0}, {0x7FFFFFFF, 1}, {0x80000000, 2}, {0xFFFFFFF0, 3}, {0, -1}, {6, -1},
               {0x80000001, -1}, {0xFFFFFFFF, -1}, {0x7FFFFFFE, -1}};
  for (const Case& c : cases) {
    Event* e = p.findEvent(c.hash);
    EXPECT_EQ(e, c.found < 0 ? nullptr : &events[c.found]) << std::hex << c.hash;
  }
  // A project without events, parameters or chains must answer null and not read a first element
  // that is not there.
  Project empty;
  EXPECT_EQ(empty.findEvent(5), nullptr);
  EXPECT_EQ(empty.findGameParameter(0x811C9DC5), nullptr);
  EXPECT_EQ(empty.getSoundResource(0), nullptr);
}

TEST(SoundGameParameter, ClampHoldsTheRange) {
  GameParameter g;
  g.min = -1;
  g.max = 2;
  // Values below, on and above both bounds: -5 comes up to -1, 9 comes down to 2, and the bounds
  // themselves pass unchanged.
  for (auto [in, out] : {std::pair{-5.0f, -1.0f}, {-1.0f, -1.0f}, {0.5f, 0.5f}, {2.0f, 2.0f}, {9.0f, 2.0f}})
    EXPECT_EQ(g.clamp(in), out) << in;
}

// Runs the tests with a silent sound system, which set() needs in order to get memory for its
// entries. The value lists are locals of the tests, so they are destroyed before TearDown() takes
// the system away.
class SoundEmitterParameters : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sound::createSystem(mem::getSystemDefaultPool(), sound::kSilentDevice));
    speed.min = 0;
    speed.max = 100;
    // The game's own values lie inside their ranges and differ from what the tests set, so a
    // lookup shows which of the two it returned.
    speed.value = 40;
    load.min = 0;
    load.max = 1;
    load.value = 0.25f;
  }
  void TearDown() override { sound::destroySystem(); }
  GameParameter speed, load;
};

TEST_F(SoundEmitterParameters, SetClampsLookupFallsBackClearFrees) {
  EmitterParameters values;
  EXPECT_EQ(values.lookup(&speed), 40);  // the game's value
  // 250 is above the maximum of speed, so 100 is stored; -3 for load becomes 0 in the same way.
  EXPECT_TRUE(values.set(&speed, 250));
  EXPECT_EQ(values.lookup(&speed), 100);
  EXPECT_TRUE(values.set(&load, -3));
  EXPECT_EQ(values.lookup(&load), 0);
  EXPECT_TRUE(values.set(&speed, 7));  // the first entry takes it: no second one
  EXPECT_EQ(values.lookup(&speed), 7);
  int entries = 0;
  // Three calls to set() for two parameters must leave two entries, because the second call for
  // speed overwrites its entry.
  for (const EmitterParameterValue* e = values.first(); e; e = e->next) ++entries;
  EXPECT_EQ(entries, 2);
  // The entry of speed was made first and stays at the head, even though load was added and speed
  // was set again after it.
  EXPECT_EQ(values.first()->parameter, &speed);
  values.clear();
  EXPECT_EQ(values.first(), nullptr);
  // With its entry gone, speed reads as the game's value again and not as the last 7.
  EXPECT_EQ(values.lookup(&speed), 40);
}

TEST_F(SoundEmitterParameters, AControlReadsTheEmitterValueElseTheGameValue) {
  // A straight rise from -10 at 0 to 10 at 100, that is 0.2 for each unit of speed.
  CurvePoint points[] = {{0, -10, 4}, {100, 10, 4}};
  Curve curve{2, points, 0};
  RealTimeParameterControl control;
  control.rtpcCurve.curve = &curve;
  control.parameter = &speed;
  EmitterParameters values;
  // -10 + 40 * 0.2 = -2, and with the emitter's 75 below -10 + 75 * 0.2 = 5.
  EXPECT_FLOAT_EQ(control.evaluate(values), -2);  // speed 40 of the game
  values.set(&speed, 75);
  EXPECT_FLOAT_EQ(control.evaluate(values), 5);
}

TEST(SoundEmitterParametersWithoutPool, AnExhaustedAllocatorStoresNothing) {
  // Without the pools that a running system provides, set() finds no room for an entry. It then
  // has to report false and leave the list empty, so that lookup() still gives the game's value.
  sound::purgePoolAllocators();
  GameParameter g;
  g.value = 3;
  g.max = 10;
  EmitterParameters values;
  EXPECT_FALSE(values.set(&g, 5));
  EXPECT_EQ(values.first(), nullptr);
  EXPECT_EQ(values.lookup(&g), 3);
}

// A small project as the data tools would make it: two game parameters, a
// group node and its child with a volume control, an attenuation, three
// events and two sound resource ids.
struct ProjectSource {
  // The members point at one another by address, so a ProjectSource has to stay where it was built
  // while it is in use.
  ProjectSource() {
    // The link is made in both directions, since the loaded project is checked from the parent
    // down and from the child up.
    nodes[1].parent = &nodes[0];
    nodes[0].children = {childPtrs, 1};
    childPtrs[0].resource = &nodes[1];
    nodes[0].id = 10;
    nodes[1].id = 11;
    nodes[1].maxInstances = 2;
    nodes[1].volume.offset = -3;
    nodes[1].volume.controls = {&control, 1};
    resourcePtrs[0].resource = &nodes[0];
    resourcePtrs[1].resource = &nodes[1];
    // Sorted by hash: speed goes first or second.
    int speed = hashName("speed") > hashName("SFXVolume") ? 1 : 0;
    // The loader refuses parameters that are not in ascending order of hash. If the hash of speed
    // is the greater one, speed takes index 1 and SFXVolume takes 1 - 1 = 0.
    parameters[speed].nameHash = hashName("speed");
    parameters[1 - speed].nameHash = hashName("SFXVolume");
    for (GameParameter& g : parameters) {
      g.min = 0;
      g.max = 1;
      // Halfway through the range, so the control on speed gives -10, the middle of its curve from
      // -20 to 0.
      g.value = 0.5f;
    }
    control.rtpcCurve.curve = &controlCurve;
    control.parameter = &parameters[speed];
    control.id = 7;
    // The listener is the node whose volume the control on speed changes, so the parameter and the
    // node refer to each other.
    listeners[0].object = &nodes[1];
    parameters[speed].listeners = {listeners, 1};
    attenuation.curve = &distanceCurve;
    const char* eventNames[] = {"engine", "horn", "music"};
    for (int i = 0; i < 3; ++i) events[i].nameHash = hashName(eventNames[i]);
    // The loader needs ascending hashes, and the names above are not listed in that order. The
    // sort comes before the actions are attached, so events[1] below means the middle hash; the
    // loading test expects that one to be horn.
    std::sort(std::begin(events), std::end(events), [](const Event& a, const Event& b) { return a.nameHash < b.nameHash; });
    stop.target = &nodes[0];
    stop.delay = 250;
    stop.scope = EventAction::kAllButTarget;
    stop.fade = {0.5f, 0, 0.25f};
    actions[0].object = &stop;
    events[1].actions = {actions, 1};
    project.events = {events, 3};
    project.gameParameters = {parameters, 2};
    project.resources = {resourcePtrs, 2};
    project.attenuations = {&attenuation, 1};
    project.resourceChains = {chains, 2};
  }
  // The image in blob form; edit changes the native objects first.
  std::vector<std::uint8_t> blob() {
    // A new writer for each blob, so an edit made to the objects beforehand is picked up and
    // nothing is left from an earlier write.
    datacompile::ImageWriter writer;
    add(writer);
    return soundtest::blobOf(writer, &project);
  }
  // The project, the nodes that references reach, and a text of raw data.
  void add(datacompile::ImageWriter& writer) {
    // blob() and offsetOf() both add the objects through this method. Adding them in the same
    // order gives the same layout, without which an offset found by one would not fit the bytes
    // made by the other.
    writer.add(&project);
    writer.add(nodes, 2);
    writer.add(&stop);
    writer.add(&label);
  }
  // Offset in the blob of a field of the native project.
  template <typename T>
  std::int64_t offsetOf(const T* field) {
    // The image is written again just to learn its layout. The objects must not have changed since
    // blob(), or the offset may belong to a different arrangement.
    datacompile::ImageWriter writer;
    add(writer);
    datacompile::ImageBuffer image;
    writer.writeBlob(image, &project);
    return writer.offsetOf(field);
  }

  CurvePoint controlPoints[2] = {{0, -20, 4}, {1, 0, 4}};
  Curve controlCurve{2, controlPoints, 0};
  // The x values must rise. One of the refused cases sets the last to 5, below the 10 before it.
  CurvePoint distancePoints[3] = {{1, 1, 4}, {10, 0.5f, 4}, {50, 0, 4}};
  Curve distanceCurve{3, distancePoints, 1};
  RealTimeParameterControl control;
  ParamsModifierResource nodes[2];
  ParamsModifierResourcePtr childPtrs[1];
  ParamsModifierResourcePtr resourcePtrs[2];
  GameParameter parameters[2];
  // Listeners and actions are references without a type of their own, so any object can be put in
  // them. That is why the loader has to check what they lead to.
  cstl::Pointer<char> listeners[1];
  cstl::Pointer<char> actions[1];
  StopEventAction stop;
  Attenuation attenuation;
  Event events[3];
  ResourceChain chains[2];
  Project project;
  // Has a place in the image but is neither node nor action. A refused case turns the action's
  // reference towards it.
  const char* label = "not an action";
};

class SoundImages : public soundtest::SilentSound {
 protected:
  // Takes the bytes through a real file under the test's root. A later call replaces the file, so
  // the table of malformed projects can use one name throughout.
  Project* load(const std::vector<std::uint8_t>& bytes) {
    soundtest::writeFile(root / "sound.prj", bytes);
    return loadProject("/sound.prj", pool);
  }

  // The same pool serves loading and unloading.
  mem::PoolRef pool = mem::getSystemDefaultPool();
};

TEST_F(SoundImages, AProjectLoadsFieldByFieldAndUnloads) {
  ProjectSource source;
  std::vector<std::uint8_t> bytes = source.blob();
  ASSERT_FALSE(bytes.empty());
  Project* p = load(bytes);
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p->image, nullptr);
  // The size covers the whole file, including what the blob form adds after the objects.
  EXPECT_EQ(p->imageSize, bytes.size());
  ASSERT_EQ(p->events.size(), 3u);
  // The event was stored as "horn". Finding it by "HORN" shows that the hash ignores case, as
  // "sfxvolume" does for a parameter further down.
  Event* horn = p->findEvent(hashName("HORN"));
  ASSERT_NE(horn, nullptr);
  ASSERT_EQ(horn->actions.size(), 1u);
  ParamsModifierResource* group = p->resources[0].resource;
  ParamsModifierResource* child = p->resources[1].resource;
  const auto* stop = horn->actions[0].as<EventAction>();
  EXPECT_EQ(stop->kind(), EventAction::kStop);
  // The node is reached here through the action and above through the resource list. Equal
  // pointers prove that the image holds one copy which both references share.
  EXPECT_EQ(stop->target, group);
  EXPECT_EQ(stop->delay, 250u);
  EXPECT_EQ(stop->scope, EventAction::kAllButTarget);
  EXPECT_FLOAT_EQ(static_cast<const StopEventAction*>(stop)->fade.max, 0.25f);
  EXPECT_EQ(p->findEvent(hashName("siren")), nullptr);
  EXPECT_EQ(group->id, 10u);
  EXPECT_FALSE(group->isAudioResource());
  ASSERT_EQ(group->children.size(), 1u);
  EXPECT_EQ(group->children[0].resource, child);
  EXPECT_EQ(child->parent, group);
  EXPECT_EQ(child->maxInstances, 2);
  // List links are made at run time, so a freshly loaded node or parameter must not be in a list.
  EXPECT_FALSE(child->isLinked());
  EXPECT_FLOAT_EQ(child->volume.offset, -3);
  ASSERT_EQ(child->volume.controls.size(), 1u);
  const RealTimeParameterControl& control = child->volume.controls[0];
  GameParameter* speed = p->findGameParameter(hashName("speed"));
  ASSERT_NE(speed, nullptr);
  EXPECT_EQ(control.parameter, speed);
  EXPECT_EQ(control.id, 7u);
  EXPECT_EQ(control.rtpcCurve.override, nullptr);
  EmitterParameters none;
  EXPECT_FLOAT_EQ(control.evaluate(none), -10);  // speed 0.5 halfway along the curve
  EXPECT_FALSE(speed->isLinked());
  ASSERT_EQ(speed->listeners.size(), 1u);
  // The listener comes back as the very node that owns the control, not as a second copy of it.
  EXPECT_EQ(speed->listeners[0].as<ParamsModifierResource>(), child);
  EXPECT_EQ(p->findGameParameter(hashName("sfxvolume"))->listeners.size(), 0u);
  ASSERT_EQ(p->attenuations.size(), 1u);
  const Attenuation& a = p->attenuations[0];
  ASSERT_NE(a.curve, nullptr);
  EXPECT_EQ(a.curve->count, 3u);
  EXPECT_EQ(a.curve->linearValues, 1u);
  // The roll-off curve is not part of the file: it is made during loading by the running system,
  // here the silent one.
  EXPECT_NE(dynamic_cast<sound::null::NullRollOffCurve*>(a.rollOff), nullptr);
  EXPECT_TRUE(p->banks.empty());
  ASSERT_EQ(p->resourceChains.size(), 2u);
  EXPECT_TRUE(p->resourceChains[0].empty());
  // Chain 1 exists but is empty, while 2 is one past the last of the two chains. Both must give
  // null.
  EXPECT_EQ(p->getSoundResource(1), nullptr);
  EXPECT_EQ(p->getSoundResource(2), nullptr);
  p->unload(pool);
}

TEST_F(SoundImages, WithoutADeviceNoRollOffCurveIsMade) {
  // The system goes before the load, so there is nothing to make a roll-off curve with. The
  // project must load all the same and leave the pointer null.
  sound::destroySystem();
  ProjectSource source;
  Project* p = load(source.blob());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->attenuations[0].rollOff, nullptr);
  p->unload(pool);
}

TEST_F(SoundImages, MalformedProjectsAreRefused) {
  // A case spoils the project in one of two places. An edit gives a well-formed image with wrong
  // contents; damage breaks the bytes of an image that was written correctly.
  struct Case {
    const char* what;
    std::function<void(ProjectSource&)> edit;  // on the native objects
    std::function<void(ProjectSource&, std::vector<std::uint8_t>&)> damage;  // on the bytes
    // Part of the message the loader must log, so that a case cannot pass by being refused for
    // another reason.
    const char* report;
  };
  // Overwrites the eight bytes of a reference. In the blob a reference holds the distance from its
  // own position to its target.
  auto put64 = [](std::vector<std::uint8_t>& b, std::int64_t at, std::uint64_t v) {
    std::memcpy(b.data() + at, &v, sizeof v);
  };
  // Swapping the first and last of three ascending hashes leaves the middle one below the new
  // first, so the report names event 1. Equal hashes are refused as well, because the order has to
  // be strict.
  const Case cases[] = {
      {"unsorted events", [](ProjectSource& s) { std::swap(s.events[0].nameHash, s.events[2].nameHash); }, nullptr,
       "event 1"},
      {"equal event hashes", [](ProjectSource& s) { s.events[1].nameHash = s.events[0].nameHash; }, nullptr,
       "not above"},
      {"unsorted parameters",
       [](ProjectSource& s) { std::swap(s.parameters[0].nameHash, s.parameters[1].nameHash); }, nullptr,
       "game parameter 1"},
      {"a curve whose x descend", [](ProjectSource& s) { s.distancePoints[2].x = 5; }, nullptr,
       "disagrees with what it points at"},
      {"a curve without points", [](ProjectSource& s) { s.controlCurve.count = 0; s.controlCurve.points = nullptr; },
       nullptr, "refused"},
      {"a listener that is no node", [](ProjectSource& s) { s.listeners[0].object = &s.attenuation; }, nullptr,
       "no sound node"},
      {"an empty listener", [](ProjectSource& s) { s.listeners[0].object = nullptr; }, nullptr, "no sound node"},
      {"an empty action", [](ProjectSource& s) { s.actions[0].object = nullptr; }, nullptr, "no event action"},
      {"an action that is a node", [](ProjectSource& s) { s.actions[0].object = &s.nodes[1]; }, nullptr,
       "no event action"},
      {"an action that is a text", nullptr,
       [&](ProjectSource& s, std::vector<std::uint8_t>& b) {
         // The action's reference moved onto the text.
         std::int64_t at = s.offsetOf(&s.actions[0]);
         // With the reference at 100 and the text at 340, for example, 240 is stored. The
         // reference stays valid as such, so the refusal has to come from the type of its target.
         std::int64_t text = s.offsetOf(s.label);
         put64(b, at, static_cast<std::uint64_t>(text - at));
       },
       "no event action"},
      {"an event count past its block", nullptr,
       [&](ProjectSource& s, std::vector<std::uint8_t>& b) {
         std::int64_t at = s.offsetOf(&s.project.events);
         std::uint32_t count = 40;
         // The count of an Array follows its eight-byte reference. It now claims 40 events where
         // three were written.
         std::memcpy(b.data() + at + 8, &count, sizeof count);
       },
       "refused"},
      {"an offset out of the image", nullptr,
       [&](ProjectSource& s, std::vector<std::uint8_t>& b) { put64(b, s.offsetOf(&s.project.gameParameters), 1u << 20); },
       "refused"},
      {"a chain list that is not empty", nullptr,
       [&](ProjectSource& s, std::vector<std::uint8_t>& b) { put64(b, s.offsetOf(&s.chains[1]), 8); }, "refused"},
      {"a truncated image", nullptr, [](ProjectSource&, std::vector<std::uint8_t>& b) { b.resize(b.size() - 9); },
       "refused"},
      {"a root offset past the end", nullptr,
       [](ProjectSource&, std::vector<std::uint8_t>& b) {
         // The last four bytes of the blob hold the offset of the root object; this value lies far
         // beyond the end of the image.
         std::uint32_t root = 0xFFFFFF00;
         std::memcpy(b.data() + b.size() - 4, &root, sizeof root);
       },
       "refused"},
      {"an empty file", nullptr, [](ProjectSource&, std::vector<std::uint8_t>& b) { b.clear(); }, "is empty"},
  };
  for (const Case& c : cases) {
    // Every case starts from a new project, so no edit carries over to the next.
    ProjectSource source;
    if (c.edit) c.edit(source);
    std::vector<std::uint8_t> bytes = source.blob();
    // The writer must accept even the edited project. Otherwise the refusal below would not be the
    // loader's.
    ASSERT_FALSE(bytes.empty()) << c.what;
    if (c.damage) c.damage(source, bytes);
    // Set up after the blob is made, so that the messages it sees are those of the load.
    soundtest::LogCapture log;
    EXPECT_EQ(load(bytes), nullptr) << c.what;
    EXPECT_TRUE(log.saw(c.report)) << c.what;
  }
  // A file that does not exist gives null too, for projects and banks alike.
  EXPECT_EQ(loadProject("/none.prj", pool), nullptr);
  EXPECT_EQ(loadSoundBank("/none.bnk", pool), nullptr);
}

// A read that does not bring every byte leaves the image unrelocated and freed.
TEST(SoundImageReads, AFailedReadRefusesTheImage) {
  ASSERT_TRUE(fs::async::MountTable::create());
  // The test keeps its own reference to the driver, because it changes failReads after the mount.
  cstl::RefPtr<FakeDriver> driver(new FakeDriver("fake", nullptr));
  ProjectSource source;
  std::vector<std::uint8_t> bytes = source.blob();
  // Built from a pair of iterators, as the blob contains zero bytes that would end a C string.
  driver->files["sound.prj"] = std::string(bytes.begin(), bytes.end());
  driver->failReads = true;
  ASSERT_TRUE(fs::async::MountTable::get()->mount(driver, "/"));
  soundtest::LogCapture log;
  EXPECT_EQ(loadProject("/sound.prj", mem::getSystemDefaultPool()), nullptr);
  EXPECT_TRUE(log.saw("cannot be read whole: /sound.prj"));
  // The file must be closed on the failing path too.
  EXPECT_EQ(driver->openFileCount(), 0);
  // The same bytes load once reads work again, so the refusal above was due to the read and not to
  // the image.
  driver->failReads = false;
  Project* p = loadProject("/sound.prj", mem::getSystemDefaultPool());
  ASSERT_NE(p, nullptr);
  p->unload(mem::getSystemDefaultPool());
  fs::async::MountTable::destroy();
}

}  // namespace
