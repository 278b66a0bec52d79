// Networks stored as compiled data: written by the image writer, relocated,
// copied out for the running system, and refused when their records disagree.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "anim/event/listener_registry.h"
#include "anim/network/condition_checker.h"
#include "anim/network/network.h"
#include "anim/network/state_machine_node.h"
#include "anim/node/animation_node.h"
#include "anim/node/blend2_match_events_node.h"
#include "anim/node/filter_node.h"
#include "anim/node/null_node.h"
#include "core/mem/allocation.h"
#include "anim/node/parameters.h"
#include "anim/pose/pose.h"
#include "datacompile/image/image_relocator.h"
#include "datacompile/type/compiled_type.h"
#include "datacompile/writer/image_buffer.h"
#include "network_fixture.h"
#include "tools/image_writer/image_writer.h"

namespace {

using anim::AnimationNode;
using anim::State;
using anim::StateMachineNode;

// A machine of two clip states, a bound fade between them on a condition,
// a parameter checker, in a network with its parameters.
struct Stored : ::testing::Test {
  Stored() {
    params = new anim::GlobalParameterHolder(2);
    params->floats()->add("mix", 0.5f);
    params->floats()->add("speed", 1.0f);
    params->unsignedInts()->add("open", 1);
    params->compact();
    // Float parameter 1, "speed", is bound to this node's speed, while b is given no holder. The
    // event tick lies at 0.5 and belongs to this node, so only state a can raise it.
    a = new AnimationNode(clip.get(), nullptr, nullptr, 0, AnimationNode::kLoop, false, params->floats(), 1, 1.0f,
                          true, nettest::events({{"tick", 0.5f, 0.5f}}));
    b = new AnimationNode(clip.get(), nullptr, nullptr, 0, AnimationNode::kLoop, false, nullptr, 0, 1.0f, false, nullptr);
    machine = new StateMachineNode(4, 1024, 10);
    State* sa = machine->addState("a", a);
    State* sb = machine->addState("b", b);
    // The fade's length is bound to float parameter 0, so later changes of "mix" reach it, and
    // "open" names the parameter its condition reads.
    fade = State::addTransition(sa, "", sb, params->floats(), 0, 0, true, false, "open");
    checker = new anim::ParameterTransitionConditionChecker;
    machine->setConditionChecker(checker);
    network = std::make_unique<anim::Network>(machine, params);
    network->addStateMachine(machine);
  }
  // Objects are added after those they refer to, from the clip up to the network. The casts name
  // the concrete types, since the fixture holds the fade and the checker by base pointers.
  bool write(datacompile::ImageWriter& writer, datacompile::ImageBuffer& image) {
    writer.add(clip.get());
    writer.add(a);
    writer.add(b);
    writer.add(static_cast<anim::MixTransition*>(fade));
    writer.add(static_cast<anim::ParameterTransitionConditionChecker*>(checker));
    writer.add(machine);
    writer.add(network.get());
    return writer.write(image);
  }
  // Overwrites one value inside the stored copy of an object, at a byte offset from its start. A
  // negative offset from the writer fails the assertion, which leaves only this helper and not the
  // calling test.
  template <typename O, typename T>
  static void patch(datacompile::ImageWriter& writer, datacompile::ImageBuffer& image, const O* object,
                    std::size_t at, T value) {
    std::int64_t base = writer.offsetOf(object);
    ASSERT_GE(base, 0);
    std::memcpy(image.data() + base + at, &value, sizeof value);
  }

  // Declared first so that it is destroyed last: the nodes in the network point to the clip.
  std::unique_ptr<anim::ClipUniform> clip{nettest::emptyClip(2.0f)};
  anim::GlobalParameterHolder* params;
  AnimationNode* a;
  AnimationNode* b;
  StateMachineNode* machine;
  anim::Transition* fade;
  anim::TransitionConditionChecker* checker;
  std::unique_ptr<anim::Network> network;
};

TEST_F(Stored, ALoadedNetworkIsCopiedOutAndPlays) {
  datacompile::ImageWriter writer;
  datacompile::ImageBuffer image;
  ASSERT_TRUE(write(writer, image));
  datacompile::ImageRelocator r;
  ASSERT_TRUE(r.relocate(image.data(), image.size()));
  anim::Network* loaded = r.objectAt<anim::Network>(static_cast<std::uint64_t>(writer.offsetOf(network.get())));
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->stateMachines().count(), 1u);
  EXPECT_EQ(loaded->listenerRegistry(), nullptr);

  anim::Network* copy = loaded->clone(nullptr);
  ASSERT_NE(copy, nullptr);
  auto* cm = static_cast<StateMachineNode*>(copy->root());
  EXPECT_EQ(cm->owner(), copy);
  // The copy shares the checker with the loaded machine but has parameters of its own, which the
  // condition is then tested against.
  EXPECT_EQ(cm->conditionChecker(), static_cast<StateMachineNode*>(loaded->root())->conditionChecker());
  anim::Pose pose(0, 0);
  anim::FiredEvents fired(8);
  std::vector<std::uint8_t> scratch(1024);
  copy->advance(0.6f);
  copy->evaluate(pose, fired, scratch.data(), scratch.size());
  EXPECT_TRUE(fired.contains("tick"));
  // The condition reads the copy's parameters.
  copy->parameters()->unsignedInts()->set(0, 0);
  EXPECT_FALSE(copy->transitionTo("b"));
  copy->parameters()->unsignedInts()->set(0, 1);
  ASSERT_TRUE(copy->transitionTo("b"));
  EXPECT_EQ(cm->runningTransition()->mixTime(), 0.5f);
  // The running transition reads its length through the parameter, so setting it changes a fade
  // already under way.
  copy->parameters()->floats()->set(0, 0.25f);
  EXPECT_EQ(cm->runningTransition()->mixTime(), 0.25f);
  // The copy uses the checker of the loaded network, so it is destroyed before the image is
  // undone.
  copy->destroyInContext(nullptr);

  // A loaded machine that ran froze poses; releasing the image frees them.
  auto* lm = static_cast<StateMachineNode*>(loaded->root());
  // The machine is evaluated once, without a queue, before it changes state, and the change then
  // leaves one frozen record.
  lm->evaluate(nullptr, fired, 0.1f);
  ASSERT_TRUE(lm->transitionTo("b"));
  EXPECT_EQ(lm->records().count(), 1u);
  // So did its listener registry.
  struct Quiet : anim::EventListener {
    void onEvent(const anim::Event&, Phase) override {}
  } quiet;
  loaded->addListener(&quiet, nullptr);
  datacompile::ImageRelocator undo;
  EXPECT_TRUE(undo.unrelocate(image.data(), image.size()));
}

TEST_F(Stored, RecordsThatDisagreeAreRefused) {
  using Patch = std::function<void(Stored&, datacompile::ImageWriter&, datacompile::ImageBuffer&)>;
  struct Case {
    const char* what;
    Patch patch;
  };
  // Each row breaks one field of an image that is otherwise good. The fixture has two float
  // parameters, so index 2 is one past the last; the index lies behind a pointer, hence the offset
  // of sizeof(void*). The second row raises the machine's count of frozen records to 1.
  const Case cases[] = {
      {"an accessor past its holder's count",
       [](Stored& s, auto& w, auto& i) { patch(w, i, &s.a->speed(), sizeof(void*), std::uint32_t{2}); }},
      {"frozen records in stored data",
       [](Stored& s, auto& w, auto& i) { patch(w, i, &s.machine->records(), 8 + sizeof(void*), std::uint32_t{1}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    datacompile::ImageWriter writer;
    datacompile::ImageBuffer image;
    ASSERT_TRUE(write(writer, image));
    c.patch(*this, writer, image);
    // Kept to show that a refused image is left byte for byte as it was, with no pointer already
    // relocated.
    std::vector<std::byte> before(image.data(), image.data() + image.size());
    datacompile::ImageRelocator r;
    EXPECT_FALSE(r.relocate(image.data(), image.size()));
    EXPECT_EQ(std::memcmp(before.data(), image.data(), image.size()), 0);
  }
}

TEST(StoredChecker, AListOfMoreThanEightCheckersIsRefused) {
  anim::ListConditionChecker list(anim::ListConditionChecker::kAny);
  // The list is on the stack, so the test holds a reference itself to keep the count from reaching
  // zero and deleting it.
  list.addRef();
  auto* inner = new anim::ParameterTransitionConditionChecker;
  list.add(inner);
  // A count of 1 goes through the same patching and must load, so the refusal of 9 comes from the
  // count and not from the writing.
  for (std::uint32_t count : {1u, 9u}) {
    datacompile::ImageWriter writer;
    datacompile::ImageBuffer image;
    writer.add(inner);
    writer.add(&list);
    ASSERT_TRUE(writer.write(image));
    std::int64_t at = writer.offsetOf(&list);
    ASSERT_GE(at, 0);
    // The count follows the virtual table, the reference count and the eight slots.
    std::size_t countAt = sizeof(void*) + 8 + 8 * sizeof(void*);
    // Reading the count back proves the offset before it is patched: with 8-byte pointers it is 8
    // + 8 + 64 = 80.
    std::uint32_t stored;
    std::memcpy(&stored, image.data() + at + countAt, 4);
    ASSERT_EQ(stored, 1u);
    std::memcpy(image.data() + at + countAt, &count, 4);
    datacompile::ImageRelocator r;
    EXPECT_EQ(r.relocate(image.data(), image.size()), count == 1) << count;
  }
}

}  // namespace

namespace {

// A filter over a null node and a match-events blend, stored and loaded.
struct StoredNodes : ::testing::Test {
  // The event foot has two point segments, at 0 and 1, and both animation nodes use the same clip,
  // so the match blend finds foot in each input. The mask covers four bits with only bit 1 set.
  StoredNodes() {
    anim::TimeSeg segs[] = {{0, 0}, {1, 1}};
    auto* events = new anim::EventList(1);
    events->setEvent(0, "foot", segs, 2);
    clip->setEventList(events);
    auto* mask = new anim::FilterData(4);
    mask->set(1);
    filter = std::make_unique<anim::FilterNode>(new anim::NullNode("rest"), mask);
    auto* a = new AnimationNode(clip.get(), nullptr, nullptr, 0, AnimationNode::kLoop, false, nullptr, 0, 1, false, nullptr);
    auto* b = new AnimationNode(clip.get(), nullptr, nullptr, 0, AnimationNode::kLoop, false, nullptr, 0, 1, false, nullptr);
    match.reset(anim::Blend2MatchEventsNode::create(a, b, anim::Accessor<float>(0.5f), "foot", anim::kBlend));
  }
  bool write(datacompile::ImageWriter& writer, datacompile::ImageBuffer& image) {
    writer.add(clip.get());
    writer.add(static_cast<anim::NullNode*>(filter->input()));
    writer.add(filter.get());
    writer.add(match->a().node);
    writer.add(match->b().node);
    writer.add(match.get());
    return writer.write(image);
  }
  std::unique_ptr<anim::ClipUniform> clip{nettest::emptyClip(2.0f)};
  std::unique_ptr<anim::FilterNode> filter;
  std::unique_ptr<anim::Blend2MatchEventsNode> match;
};

TEST_F(StoredNodes, LoadedNodesAreCopiedOutAndPlay) {
  ASSERT_NE(match, nullptr);
  datacompile::ImageWriter writer;
  datacompile::ImageBuffer image;
  ASSERT_TRUE(write(writer, image));
  datacompile::ImageRelocator r;
  ASSERT_TRUE(r.relocate(image.data(), image.size()));
  auto* lf = r.objectAt<anim::FilterNode>(static_cast<std::uint64_t>(writer.offsetOf(filter.get())));
  auto* lm = r.objectAt<anim::Blend2MatchEventsNode>(static_cast<std::uint64_t>(writer.offsetOf(match.get())));
  ASSERT_TRUE(lf && lm);
  EXPECT_STREQ(static_cast<anim::NullNode*>(lf->input())->name(), "rest");
  EXPECT_TRUE(lf->mask()->test(1));
  EXPECT_FALSE(lf->mask()->test(0));
  datacompile::CreateContext context(mem::getSystemDefaultPool());
  anim::Node* cf = lf->clone(&context);
  anim::Node* cm = lm->clone(&context);
  anim::OperationQueue queue(2048);
  anim::FiredEvents fired(8);
  cf->evaluate(&queue, fired, 0.1f);
  cm->evaluate(&queue, fired, 0.25f);
  // Both trees push into the same queue, and decode walks it by stored sizes, so five is the total
  // for the two.
  EXPECT_EQ(nettest::decode(queue).size(), 5u);
  cf->destroyInContext(&context);
  cm->destroyInContext(&context);
  datacompile::ImageRelocator undo;
  EXPECT_TRUE(undo.unrelocate(image.data(), image.size()));
}

TEST_F(StoredNodes, MasksAndOccurrencesOutsideTheirRecordsAreRefused) {
  struct Case {
    const char* what;
    // A function instead of a number, since the offset is asked of the writer that wrote this
    // round's image.
    std::function<std::int64_t(datacompile::ImageWriter&)> at;
    std::uint32_t value;
    int words;
  };
  // The segments of foot are numbered 0 and 1, so occurrence 2 is the first one past the end.
  const Case cases[] = {
      {"a mask whose byte count is not its bits'",
       [&](datacompile::ImageWriter& w) {
         // The byte count is the second 32-bit field of the bit set. Four bits need one byte, so a
         // count of 0 contradicts them.
         return w.offsetOf(static_cast<const cstl::BitSet*>(filter->mask())) + 4;
       },
       0, 1},
      {"an occurrence past the event's segments",
       [&](datacompile::ImageWriter& w) { return w.offsetOf(&match->a()) + 2 * sizeof(void*) + 4; }, 2, 1},
      {"a null node's name without its end",
       [&](datacompile::ImageWriter& w) {
         // With 8-byte pointers the text starts at 16 + 8 + 8 = 32. Sixteen words fill 64 bytes
         // with non-zero values, so no terminator is left among them.
         return w.offsetOf(static_cast<anim::NullNode*>(filter->input())) + 2 * sizeof(void*) + 8 +
                sizeof(void*);
       },
       0x41414141, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    datacompile::ImageWriter writer;
    datacompile::ImageBuffer image;
    ASSERT_TRUE(write(writer, image));
    std::int64_t at = c.at(writer);
    ASSERT_GE(at, 0);
    for (int k = 0; k < c.words; ++k) std::memcpy(image.data() + at + 4 * k, &c.value, 4);
    datacompile::ImageRelocator r;
    EXPECT_FALSE(r.relocate(image.data(), image.size()));
  }
}

}  // namespace
