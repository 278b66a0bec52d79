/*
 * Builds the sound files a test engine loads and reads one result back from it.
 * writeManagerProject links nodes, actions and events by pointer, then turns the whole graph into
 * a single blob; writeEmptyBank does the same for a bank with no content. Both must run before the
 * engine loads the media folder, and nodeOffset works only once a project is loaded.
 */
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "sound/engine/event.h"
#include "sound/engine/event_action.h"
#include "sound/engine/game_parameter.h"
#include "sound/engine/hash_name.h"
#include "sound/engine/params_modifier_resource_ptr.h"
#include "sound/engine/project.h"
#include "sound/sound_engine.h"
#include "sound/tests/image_files.h"

namespace soundtest {

// What the game's sound manager reads from the media folder: a project with
// the manager's parameters and one event per "event_N", each raising node
// N's volume by 1 dB; and an empty bank.
inline void writeManagerProject(const std::filesystem::path& media, std::uint32_t eventCount) {
  using namespace sound::engine;
  const char* names[] = {"SFXVolume", "MusicVolume", "EngineVolume", "bullet_time"};
  std::vector<GameParameter> parameters(4);
  for (int i = 0; i < 4; ++i) {
    parameters[i].nameHash = hashName(names[i]);
    parameters[i].max = 1;
  }
  // Sorting by hash breaks the match with names[], so the parameters are filled in before it.
  std::sort(parameters.begin(), parameters.end(),
            [](const GameParameter& a, const GameParameter& b) { return a.nameHash < b.nameHash; });
  // These vectors get their full size here and must not grow later: the loop stores addresses of
  // their elements in one another.
  std::vector<ParamsModifierResource> nodes(eventCount);
  std::vector<ParamsModifierResourcePtr> resources(eventCount);
  std::vector<ChangeVolumeEventAction> steps(eventCount);
  std::vector<cstl::Pointer<char>> actions(eventCount);
  std::vector<Event> events(eventCount);
  for (std::uint32_t i = 0; i < eventCount; ++i) {
    nodes[i].id = i;
    resources[i].resource = &nodes[i];
    steps[i].target = &nodes[i];
    steps[i].value.offset = 1;
    actions[i].object = &steps[i];
    events[i].actions = {&actions[i], 1};
    events[i].nameHash = hashName(("event_" + std::to_string(i)).c_str());
  }
  // Only the events move. Nodes and resources stay in index order, which is what lets
  // nodeOffset(N) find the node that event_N raises.
  std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.nameHash < b.nameHash; });
  ResourceChain chains[1];
  Project p;
  p.events = {events.data(), eventCount};
  p.gameParameters = {parameters.data(), 4};
  p.resources = {resources.data(), eventCount};
  p.resourceChains = {chains, 1};
  datacompile::ImageWriter writer;
  writer.add(&p);
  writer.add(nodes.data(), eventCount);
  writer.add(steps.data(), eventCount);
  // If the writer refuses the objects, blobOf returns no bytes and an empty sound.prj is written
  // without an error here.
  writeFile(media / "sound.prj", blobOf(writer, &p));
}

inline void writeEmptyBank(const std::filesystem::path& media) {
  sound::engine::SoundBank bank;
  datacompile::ImageWriter bankWriter;
  bankWriter.add(&bank);
  writeFile(media / "sound.bnk", blobOf(bankWriter, &bank));
}

// The volume offset of the node event_N raises, in the level's engine.
inline float nodeOffset(int node) {
  return sound::getEngine()->project()->resources[static_cast<std::uint32_t>(node)]->volume.offset;
}

}  // namespace soundtest
