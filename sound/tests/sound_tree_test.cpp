/*
 * Builds a small sound tree in memory, writes it out as a project image, loads that through
 * loadProject() and checks what comes back. TreeSource holds the good tree, and each refusal case
 * changes a link or a count in it before the image is made. The fixture's load() joins the steps:
 * it makes the blob, writes it under the test root and loads it by its mounted name.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sound/engine/blend_audio_resource.h"
#include "sound/engine/project.h"
#include "sound/engine/sequence_player_resource.h"
#include "sound/engine/simple_audio_resource.h"
#include "sound/tests/image_files.h"
#include "sound/tests/sound_test_support.h"

namespace {

using namespace sound::engine;

// A group over a loop sequence of two simple nodes and a blend of the two.
struct TreeSource {
  // Each id is the node's place in the project list: 0 is the group, 1 and 2 the simple nodes, 3
  // the loop, 4 the blend. The tests index the loaded resources by these numbers.
  TreeSource() {
    ParamsModifierResource* all[] = {&group, &simple[0], &simple[1], &loop, &blend};
    for (int i = 0; i < 5; ++i) {
      listed[i].resource = all[i];
      all[i]->id = static_cast<std::uint32_t>(i);
    }
    groupChildren[0].resource = &loop;
    groupChildren[1].resource = &blend;
    group.children = {groupChildren, 2};
    loop.parent = blend.parent = &group;
    items[0].object = &simple[0];
    items[1].object = &simple[1];
    loop.items = {items, 2};
    blendChildren[0].resource = &simple[0];
    blendChildren[1].resource = &simple[1];
    blend.children = {blendChildren, 2};
    // The loop plays the simple nodes too, but a node has one parent, and here it is the blend.
    // The chain from a simple node therefore runs blend, group, null.
    simple[0].parent = simple[1].parent = &blend;
    project.resources = {listed, 5};
  }
  std::vector<std::uint8_t> blob() {
    datacompile::ImageWriter writer;
    writer.add(&project);
    writer.add(&group);
    writer.add(simple, 2);
    writer.add(&loop);
    writer.add(&blend);
    writer.add(&label);
    return soundtest::blobOf(writer, &project);
  }

  ParamsModifierResource group;
  SimpleAudioResource simple[2];
  LoopSequence loop;
  BlendAudioResource blend;
  ParamsModifierResourcePtr groupChildren[2];
  ParamsModifierResourcePtr blendChildren[2];
  // Untyped pointers, so a case can put a group or plain text where a playable node belongs.
  cstl::Pointer<char> items[2];
  ParamsModifierResourcePtr listed[5];
  Project project;
  const char* label = "no node";
};

class SoundTree : public soundtest::SilentSound {
 protected:
  // Null means either that no image could be made or that the loader refused it; the refusal test
  // tells them apart by the log.
  Project* load(TreeSource& source) {
    std::vector<std::uint8_t> bytes = source.blob();
    if (bytes.empty()) return nullptr;
    soundtest::writeFile(root / "sound.prj", bytes);
    return loadProject("/sound.prj", pool);
  }
  mem::PoolRef pool = mem::getSystemDefaultPool();
};

TEST_F(SoundTree, PlayableNodesLoadWithTheirKinds) {
  TreeSource source;
  Project* p = load(source);
  ASSERT_NE(p, nullptr);
  auto* loop = dynamic_cast<LoopSequence*>(p->resources[3].resource);
  ASSERT_NE(loop, nullptr);
  ASSERT_EQ(loop->items.size(), 2u);
  auto* first = loop->items[0].as<SimpleAudioResource>();
  // The loop item and the project's list must lead to the same loaded node, not to two copies.
  EXPECT_EQ(first, p->resources[1].resource);
  EXPECT_TRUE(first->instances.empty());
  auto* blend = dynamic_cast<BlendAudioResource*>(p->resources[4].resource);
  ASSERT_NE(blend, nullptr);
  EXPECT_EQ(blend->children[1].resource, p->resources[2].resource);
  EXPECT_EQ(first->parent, blend);
  p->unload(pool);
}

TEST_F(SoundTree, TreesThatCannotBePlayedAreRefused) {
  // The report is text that the loader's log must contain. In the last case a count of 4 cuts the
  // blend off the list, while the group still has it as a child.
  struct Case {
    const char* name;
    std::function<void(TreeSource&)> edit;
    const char* report;
  } cases[] = {
      {"an item that is a plain group", [](TreeSource& s) { s.items[1].object = &s.group; }, "no audio resource"},
      {"an item that is text", [](TreeSource& s) { s.items[0].object = &s.label; },
       "no audio resource"},
      {"a parent cycle",
       [](TreeSource& s) {
         // The chain now runs simple[0], blend, group and back to simple[0], so it never reaches a
         // null parent.
         s.group.parent = &s.simple[0];
       },
       "parent chain"},
      {"a sequence that plays itself", [](TreeSource& s) { s.items[1].object = &s.loop; }, "plays itself"},
      {"a blend that plays itself through a sequence",
       [](TreeSource& s) {
         // Neither node names itself: the blend plays the loop, and the loop plays the blend.
         s.blendChildren[1].resource = &s.loop;
         s.items[1].object = &s.blend;
       },
       "plays itself"},
      {"a child the project does not list", [](TreeSource& s) { s.project.resources.count = 4; },
       "outside the project's nodes"},
  };
  for (const Case& c : cases) {
    TreeSource source;
    c.edit(source);
    soundtest::LogCapture log;
    EXPECT_EQ(load(source), nullptr) << c.name;
    EXPECT_TRUE(log.saw(c.report)) << c.name << ": " << (log.lines.empty() ? "" : log.lines.back());
  }
}

}  // namespace
