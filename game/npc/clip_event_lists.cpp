// The point-event lists the characters attach to the clips they play.
#include <cstring>
#include <new>

#include "anim/clip/clip.h"
#include "anim/event/event.h"
#include "datacompile/block/block.h"
#include "game/npc/base_walking_npc_instance.h"

namespace game::npc {

namespace {

struct Mark {
  float time;
  const char* name;
};

// Each name in a block of its own, cut to fit; one point segment each. The
// list frees what it holds, so a refused block frees the list and all before it.
anim::EventList* makeList(const Mark* marks, std::uint32_t count) {
  auto* list = new (std::nothrow) anim::EventList(count);
  if (!list) return nullptr;
  if (list->count() != count) {
    delete list;
    return nullptr;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    anim::Event& e = *list->event(i);
    e.name = static_cast<char*>(datacompile::allocZeroed(BaseWalkingNPCInstance::kEventNameBytes, 1));
    e.segments = static_cast<anim::TimeSeg*>(datacompile::allocZeroed(1, sizeof(anim::TimeSeg)));
    if (!e.name || !e.segments) {
      delete list;
      return nullptr;
    }
    std::strncpy(e.name, marks[i].name, BaseWalkingNPCInstance::kEventNameBytes - 1);
    e.segments[0] = {marks[i].time, marks[i].time};
    e.segmentCount = 1;
  }
  return list;
}

}  // namespace

anim::EventList* BaseWalkingNPCInstance::makeClipEventList(const anim::Clip& clip, const char* name, float lead) {
  const Mark marks[] = {{clip.duration - lead, name}};
  return makeList(marks, 1);
}

anim::EventList* BaseWalkingNPCInstance::makeClipEventList(float time1, const char* name1, const char* name2,
                                                           const anim::Clip& clip, float lead) {
  const Mark marks[] = {{time1, name1}, {clip.duration - lead, name2}};
  return makeList(marks, 2);
}

anim::EventList* BaseWalkingNPCInstance::makeClipEventList(float time1, const char* name1, float time2,
                                                           const char* name2, const char* name3,
                                                           const anim::Clip& clip, float lead) {
  const Mark marks[] = {{time1, name1}, {time2, name2}, {clip.duration - lead, name3}};
  return makeList(marks, 3);
}

}  // namespace game::npc
