/*
 * Pins the sizes, field offsets and numeric keys that the data compiler gives to the animation
 * types, along with a few from gfx, datamng and cstl. Plain types go as rows of type, name and
 * size into a shared table check. Template instances are worked out by hand, because their key
 * combines the template's name with its arguments. The figures come from a layout with four-byte
 * pointers and not from sizeof, so they do not follow the pointer size of the machine that runs
 * the tests.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "anim/clip/clip.h"
#include "anim/clip/clip_keyed.h"
#include "anim/event/event.h"
#include "anim/network/condition_checker.h"
#include "anim/network/network.h"
#include "anim/network/state_machine_node.h"
#include "anim/node/animation_node.h"
#include "anim/node/blend2_match_events_node.h"
#include "anim/node/blend2_node.h"
#include "anim/node/filter_node.h"
#include "anim/node/null_node.h"
#include "anim/node/random_container_node.h"
#include "anim/node/single_frame_node.h"
#include "anim/ext/sequences.h"
#include "datamng/ext_pointer_data.h"
#include "gfx/shader/shader.h"
#include "anim/pose/operation_queue.h"
#include "datacompile/tests/type_expectations.h"
#include "datacompile/type/compiled_type.h"
#include "datacompile/type/layout.h"

namespace {

using typetest::crc;
using typetest::expect;

// The string in a row is an input of the check and not a label: it must be the full name with
// namespace and outer class, since the key is taken from it. Renaming a type, or moving it into
// another scope, therefore means changing its row as well.
TEST(RecordLayoutTest, EveryTypeHasItsSizeInTheFourByteLayoutAndTheCrcOfItsName) {
  typetest::expectTypes({
      expect<anim::EventOwner>("anim::EventOwner", 12),
      expect<anim::EventList>("anim::EventList", 8),
      expect<anim::Event>("anim::Event", 16),
      expect<anim::TimeSeg>("anim::TimeSeg", 8),
      expect<anim::UserData>("anim::UserData", 4),
      expect<anim::OperationQueue>("anim::OperationQueue", 12),
      expect<anim::Clip>("anim::Clip", 32),
      expect<anim::ClipUniform>("anim::ClipUniform", 52),
      expect<anim::ClipUniform::Entry>("anim::ClipUniform::Entry", 16),
      expect<anim::ClipUniform::CustomEntry>("anim::ClipUniform::CustomEntry", 12),
      expect<anim::NodeMapping>("anim::NodeMapping", 12),
      expect<anim::ClipSet>("anim::ClipSet", 24),
      expect<anim::ClipSet::Entry>("anim::ClipSet::Entry", 8),
      expect<anim::NameTable>("anim::NameTable", 8),
      expect<anim::NameTable::Entry>("anim::NameTable::Entry", 4),
      // What the keyed sampler reads: 12-byte bone curves, 8-byte channel curves.
      expect<anim::ClipKeyed::BoneCurves>("anim::ClipKeyed::BoneCurves", 12),
      expect<anim::ClipKeyed::ChannelCurve>("anim::ClipKeyed::ChannelCurve", 8),
      expect<anim::KeyCurve::VectorKey>("anim::KeyCurve::VectorKey", 32),
      expect<anim::KeyCurve::ScalarKey>("anim::KeyCurve::ScalarKey", 8),
      expect<anim::ext::SceneNodeSequence>("anim::ext::SceneNodeSequence", 8),
      expect<anim::ext::SceneNodeSequence::Entry>("anim::ext::SceneNodeSequence::Entry", 8),
      expect<anim::ext::MaterialAttributeSequence>("anim::ext::MaterialAttributeSequence", 8),
      expect<anim::ext::MaterialAttributeSequence::Entry>("anim::ext::MaterialAttributeSequence::Entry", 16),
      // What the sequences point to.
      expect<gfx::Material>("gfx::Material", 20),
      expect<gfx::Shader::ParamInfo>("gfx::Shader::ParamInfo", 12),
      expect<datamng::ExtPointerData>("datamng::ExtPointerData", 4),
  });
}

// Plain types come first, in the same kind of table. The second half covers template instances and
// a pointer type, whose keys depend on arguments as well as on a name.
TEST(RecordLayoutTest, TheNetworkTypesHaveTheirFourByteSizes) {
  using Item = cstl::ExclusiveBidirectionalListItem<anim::State, anim::State>;
  typetest::expectTypes({
      expect<anim::Network>("anim::Network", 32),
      expect<anim::Node>("anim::Node", 4),
      expect<anim::AnimationNode>("anim::AnimationNode", 92),
      expect<anim::StateMachineNode>("anim::StateMachineNode", 64),
      expect<anim::State>("anim::State", 40),
      expect<anim::Transition>("anim::Transition", 32),
      expect<anim::MixTransition>("anim::MixTransition", 60),
      // Counted checkers carry their count after the virtual table.
      expect<anim::TransitionConditionChecker>("anim::TransitionConditionChecker", 8),
      expect<anim::ParameterTransitionConditionChecker>("anim::ParameterTransitionConditionChecker", 8),
      expect<anim::ListConditionChecker>("anim::ListConditionChecker", 48),
      expect<anim::BlendNodeList>("anim::BlendNodeList", 12),
      expect<anim::NodeBlendRecord>("anim::NodeBlendRecord", 16),
      expect<anim::GlobalParameterHolder>("anim::GlobalParameterHolder", 12),
      expect<anim::StringWrapper>("anim::StringWrapper", 4),
      expect<anim::NullNode>("anim::NullNode", 80),
      expect<anim::Blend2Node>("anim::Blend2Node", 32),
      expect<anim::Blend2MatchEventsNode>("anim::Blend2MatchEventsNode", 84),
      expect<anim::Blend2MatchEventsNode::Animation>("anim::Blend2MatchEventsNode::Animation", 28),
      expect<anim::FilterNode>("anim::FilterNode", 12),
      expect<anim::FilterData>("anim::FilterData", 12),
      expect<cstl::BitSet>("cstl::BitSet", 12),
      expect<anim::RandomContainerNode>("anim::RandomContainerNode", 16),
      expect<anim::RandomContainerNode::Entry>("anim::RandomContainerNode::Entry", 8),
      expect<anim::SingleFrameNode>("anim::SingleFrameNode", 28),
  });
  // One template instance with its key and size, each as computed and as wanted. Holding plain
  // integers lets instances of unrelated types share one array and one loop.
  struct Instance {
    std::uint32_t rttiDef;
    // Built from the crcs of the names, apart from rttiDefOf, so that the key rule is checked
    // against a second derivation.
    std::uint32_t expected;
    std::uint64_t size32;
    std::uint64_t expectedSize;
  };
  // Keys of the template arguments. The sums and products made from them are unsigned and 32 bits
  // wide, so they wrap modulo 2^32.
  const std::uint32_t fl = crc("float"), ui = crc("unsigned int"), st = crc("anim::StateMachineNode"),
                      state = crc("anim::State"), wrapper = crc("anim::StringWrapper");
  const datacompile::Layout l = datacompile::layout32();
  // A first argument adds 3 times its key and a second one 17 times its key; the list items name
  // the same type twice and so add 3 + 17 = 20 times its key. A nested type such as _Pair takes
  // the argument of the template around it. The list item is keyed by the name
  // cstl::ExclusiveBidirectionalList::Item, which differs from its C++ name.
  const Instance instances[] = {
      {datacompile::rttiDefOf<anim::ParameterHolder<float>>(), crc("anim::ParameterHolder") + 3 * fl,
       datacompile::layoutOf<anim::ParameterHolder<float>>(l).size, 12},
      {datacompile::rttiDefOf<anim::ParameterHolder<anim::StringWrapper>>(), crc("anim::ParameterHolder") + 3 * wrapper,
       datacompile::layoutOf<anim::ParameterHolder<anim::StringWrapper>>(l).size, 12},
      {datacompile::rttiDefOf<anim::ParameterHolder<unsigned int>>(), crc("anim::ParameterHolder") + 3 * ui,
       datacompile::layoutOf<anim::ParameterHolder<unsigned int>>(l).size, 12},
      {datacompile::rttiDefOf<anim::Accessor<float>>(), crc("anim::Accessor") + 3 * fl,
       datacompile::layoutOf<anim::Accessor<float>>(l).size, 16},
      {datacompile::rttiDefOf<anim::Accessor<unsigned int>>(), crc("anim::Accessor") + 3 * ui,
       datacompile::layoutOf<anim::Accessor<unsigned int>>(l).size, 16},
      {datacompile::rttiDefOf<anim::Accessor<float>::_Pair>(), crc("anim::Accessor::_Pair") + 3 * fl,
       datacompile::layoutOf<anim::Accessor<float>::_Pair>(l).size, 8},
      {datacompile::rttiDefOf<anim::Accessor<unsigned int>::_Pair>(), crc("anim::Accessor::_Pair") + 3 * ui,
       datacompile::layoutOf<anim::Accessor<unsigned int>::_Pair>(l).size, 8},
      {datacompile::rttiDefOf<Item>(), crc("cstl::ExclusiveBidirectionalList::Item") + 3 * state + 17 * state,
       datacompile::layoutOf<Item>(l).size, 8},
      {datacompile::rttiDefOf<cstl::ExclusiveBidirectionalListItem<anim::StateMachineNode, anim::StateMachineNode>>(),
       crc("cstl::ExclusiveBidirectionalList::Item") + 3 * st + 17 * st,
       datacompile::layoutOf<cstl::ExclusiveBidirectionalListItem<anim::StateMachineNode, anim::StateMachineNode>>(l)
           .size,
       8},
  };
  using CharList = cstl::ExclusiveBidirectionalList<char, char>;
  const std::uint32_t ch = crc("char");
  EXPECT_EQ(datacompile::rttiDefOf<CharList>(), crc("cstl::ExclusiveBidirectionalList") + 3 * ch + 17 * ch);
  EXPECT_EQ(datacompile::layoutOf<CharList>(l).size, 12u);
  EXPECT_NE(datacompile::recordOf<CharList>(), nullptr);
  // A pointer type is keyed like a template named cstl::Pointer with the pointee as its argument.
  EXPECT_EQ(datacompile::rttiDefOf<char*>(), crc("cstl::Pointer") + 3 * ch);
  EXPECT_NE(datacompile::findRttiRecord(crc("cstl::Pointer") + 3 * ch), nullptr);
  // An integer argument enters the sum as its own value, here 3 * 64 = 192, while char takes the
  // factor 17. Since the two arguments differ, this also settles which factor belongs to which
  // place. The extra parentheses keep the comma of the template arguments from splitting the
  // macro's arguments.
  EXPECT_EQ((datacompile::rttiDefOf<cstl::StringF<64, char>>()), crc("cstl::StringF") + 3 * 64 + 17 * crc("char"));
  // 64 one-byte characters fill the whole size, so no length is stored beside them.
  EXPECT_EQ((datacompile::layoutOf<cstl::StringF<64, char>>(l).size), 64u);
  EXPECT_NE((datacompile::recordOf<cstl::StringF<64, char>>()), nullptr);
  for (const Instance& i : instances) {
    EXPECT_EQ(i.rttiDef, i.expected);
    EXPECT_EQ(i.size32, i.expectedSize);
    // A right key is not enough: a record must also be found under it.
    EXPECT_NE(datacompile::findRttiRecord(i.rttiDef), nullptr);
  }
}

TEST(RecordLayoutTest, TheClipFieldsLieAtTheirFourByteOffsets) {
  const datacompile::Layout l = datacompile::layout32();
  EXPECT_EQ(datacompile::layoutOffsetOf(&anim::Clip::kind, l), 12);
  // The last four bytes of a Clip: 28 + 4 gives its size of 32.
  EXPECT_EQ(datacompile::layoutOffsetOf(&anim::Clip::rootIndex, l), 28);
  // ClipUniform adds its own fields right behind its Clip part, which takes 32 bytes.
  EXPECT_EQ(datacompile::layoutOffsetOf(&anim::ClipUniform::tracks, l), 32);
  // A four-byte pointer at 48 ends at 52, the size of ClipUniform.
  EXPECT_EQ(datacompile::layoutOffsetOf(&anim::ClipUniform::rootKeys, l), 48);
  EXPECT_EQ(datacompile::layoutOffsetOf(&anim::ClipUniform::Entry::translation, l), 4);
  EXPECT_EQ(datacompile::layoutOffsetOf(&anim::ClipUniform::CustomEntry::data, l), 8);
  EXPECT_EQ(datacompile::layoutOffsetOf(&anim::ClipSet::data, l), 16);
}

TEST(RecordLayoutTest, TemplateInstancesTakeTheirKeysByTheTemplateRule) {
  // The template's key plus 3 times its argument's.
  EXPECT_EQ(datacompile::rttiDefOf<datamng::ExtPtr<char>>(), crc("datamng::ExtPtr") + 3 * crc("char"));
  EXPECT_EQ(datacompile::layoutOf<datamng::ExtPtr<char>>(datacompile::layout32()).size, 4u);
  EXPECT_NE(datacompile::recordOf<datamng::ExtPtr<char>>(), nullptr);
  EXPECT_EQ(datacompile::layoutOf<gfx::Shader>(datacompile::layout32()).size, 16u);
  // gfx::Shader is no template, so its record is found under the crc of its name alone.
  EXPECT_NE(datacompile::findRttiRecord(crc("gfx::Shader")), nullptr);
}

}  // namespace
