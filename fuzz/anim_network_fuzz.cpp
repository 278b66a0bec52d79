// Network documents are outside input: any bytes read as one give a network
// or none, and a network that is built evaluates.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "anim/clip/clip.h"
#include "anim/event/fired_events.h"
#include "anim/network/network.h"
#include "anim/pose/pose.h"
#include "anim/reader/network_reader.h"

namespace {

// Clips "walk" (2 s, an event "foot" at 0 and 1) and "run" (1 s), bones hip
// and knee and the channel glow.
struct Clips {
  Clips() {
    anim::TimeSeg feet[] = {{0, 0}, {1, 1}};
    auto* events = new anim::EventList(1);
    events->setEvent(0, "foot", feet, 2);
    walk.setEventList(events);
    auto* runEvents = new anim::EventList(1);
    anim::TimeSeg half[] = {{0, 0}, {0.5f, 0.5f}};
    runEvents->setEvent(0, "foot", half, 2);
    run.setEventList(runEvents);
    entries[0] = {const_cast<char*>("walk"), &walk};
    entries[1] = {const_cast<char*>("run"), &run};
    boneEntries[0].name = const_cast<char*>("hip");
    boneEntries[1].name = const_cast<char*>("knee");
    channelEntries[0].name = const_cast<char*>("glow");
    bones = {boneEntries, 2};
    channels = {channelEntries, 1};
    set.entries = entries;
    set.count = 2;
    set.boneNames = &bones;
    set.channelNames = &channels;
  }
  anim::ClipUniform walk{2.0f, 0, 0, -1, 2, 1.0f};
  anim::ClipUniform run{1.0f, 0, 0, -1, 2, 1.0f};
  anim::ClipSet::Entry entries[2];
  anim::NameTable::Entry boneEntries[2];
  anim::NameTable::Entry channelEntries[1];
  anim::NameTable bones, channels;
  anim::ClipSet set;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Clips clips;
  static anim::NetworkReader reader;
  std::string text(reinterpret_cast<const char*>(data), size);
  anim::ReadArguments args;
  args.clips = &clips.set;
  args.boneCount = 2;
  args.channelCount = 1;
  std::unique_ptr<anim::Network> network(reader.readText(text.c_str(), args));
  if (network) {
    anim::Pose pose(0, 0);
    anim::FiredEvents fired(8);
    std::vector<std::uint8_t> scratch(4096);
    for (int i = 0; i < 3; ++i) {
      network->advance(0.4f);
      fired.clear();
      network->evaluate(pose, fired, scratch.data(), scratch.size());
    }
  }
  return 0;
}
