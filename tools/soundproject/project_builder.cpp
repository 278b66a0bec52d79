/*
 * Compiles a parsed sound description into a project image, a bank image and Ogg files. Names are
 * checked first, then links between nodes, then play cycles; a stage that finds problems stops the
 * ones after it, so later code can look names up without checking again. The native objects are
 * then built in arrays whose elements must not move, because they point at one another, and the
 * image writer turns them into bytes in the chosen layout. The bank follows only once the project
 * image is made. Writing to disk is a separate step that takes the finished result.
 */
#include "tools/soundproject/project_builder.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <numeric>

#include "sound/engine/blend_audio_resource.h"
#include "sound/engine/event_action.h"
#include "sound/engine/hash_name.h"
#include "sound/engine/params_modifier_resource_ptr.h"
#include "sound/engine/project.h"
#include "sound/engine/random_shuffle_player_resource.h"
#include "sound/engine/random_standard_player_resource.h"
#include "sound/engine/sequence_player_resource.h"
#include "sound/engine/simple_audio_resource.h"
#include "sound/openal/memory_sound_resource.h"
#include "sound/openal/streamed_sound_resource.h"
#include "tools/host_file/host_file.h"
#include "tools/image_writer/image_writer.h"
#include "tools/soundproject/sound_sources.h"

namespace tools::soundproject {

namespace {

using namespace sound::engine;

// Index of each name of one kind; a second use of a name is reported.
template <typename Def>
std::map<std::string, std::size_t> indexNames(const std::vector<Def>& defs, const char* kind, Problems* p) {
  // The first definition of a name keeps its place in the index, and each later one is reported
  // against it, so the index stays usable for further checks even when names clash.
  std::map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < defs.size(); ++i) {
    auto [at, fresh] = index.emplace(defs[i].name, i);
    if (!fresh)
      p->at(defs[i].at, "%s \"%s\" is already defined at %s(%d)", kind, defs[i].name.c_str(),
            defs[at->second].at.file.c_str(), defs[at->second].at.line);
  }
  return index;
}

// Lookups go by name hash: two names of one hash would shadow each other.
template <typename Def>
void checkHashes(const std::vector<Def>& defs, const char* kind, Problems* p) {
  std::map<std::uint32_t, std::size_t> seen;
  for (std::size_t i = 0; i < defs.size(); ++i) {
    auto [at, fresh] = seen.emplace(hashName(defs[i].name.c_str()), i);
    // One name used twice also has one hash, but indexNames has already reported it; only two
    // different names that share a hash are reported here.
    if (!fresh && defs[at->second].name != defs[i].name)
      p->at(defs[i].at, "%s \"%s\" has the hash of \"%s\"", kind, defs[i].name.c_str(), defs[at->second].name.c_str());
  }
}

// On failure the problem is recorded at the place of the reference and out is left untouched, so
// callers must test the result before using the index.
bool find(const std::map<std::string, std::size_t>& index, const std::string& name, const Place& at, const char* kind,
          Problems* p, std::size_t* out) {
  auto it = index.find(name);
  if (it == index.end()) {
    p->at(at, "unknown %s \"%s\"", kind, name.c_str());
    return false;
  }
  *out = it->second;
  return true;
}

// Positions in hash order of definitions in description order.
template <typename Def>
std::vector<std::size_t> hashOrder(const std::vector<Def>& defs) {
  // First order[k] is the definition that comes k-th by hash, then the permutation is inverted.
  // Hashes 30, 10, 20 give order 1, 2, 0 and so positions 2, 0, 1: the first definition goes to
  // slot 2.
  std::vector<std::size_t> order(defs.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return hashName(defs[a].name.c_str()) < hashName(defs[b].name.c_str());
  });
  std::vector<std::size_t> position(defs.size());
  for (std::size_t i = 0; i < order.size(); ++i) position[order[i]] = i;
  return position;
}

// The index stored for a name is its position in the description. For parameters and events it
// must go through the result of hashOrder before it reaches the built arrays, which are sorted by
// hash.
struct Names {
  std::map<std::string, std::size_t> parameters, curves, attenuations, events, groups, tones, sounds;
};

Names checkNames(const Description& d, Problems* p) {
  Names n{indexNames(d.parameters, "parameter", p), indexNames(d.curves, "curve", p),
          indexNames(d.attenuations, "attenuation", p), indexNames(d.events, "event", p),
          indexNames(d.groups, "group", p), indexNames(d.tones, "tone", p), indexNames(d.sounds, "sound", p)};
  checkHashes(d.parameters, "parameter", p);
  checkHashes(d.events, "event", p);
  checkHashes(d.groups, "group", p);
  // Simple nodes refer to a sound by its number rather than its name, so the numbers must be
  // unique as well.
  std::map<std::uint32_t, std::size_t> ids;
  for (std::size_t i = 0; i < d.sounds.size(); ++i)
    if (!ids.emplace(d.sounds[i].id, i).second) p->at(d.sounds[i].at, "sound id %u is already used", d.sounds[i].id);
  return n;
}

// Parents by index (-1 for a root); a parent chain that comes back is a cycle.
std::vector<std::ptrdiff_t> parentsOf(const Description& d, const Names& n, Problems* p) {
  // A parent name that is not found is reported and the entry stays -1, so the walk below handles
  // that group as a root.
  std::vector<std::ptrdiff_t> parent(d.groups.size(), -1);
  for (std::size_t i = 0; i < d.groups.size(); ++i) {
    std::size_t at = 0;
    if (!d.groups[i].parent.empty() && find(n.groups, d.groups[i].parent, d.groups[i].at, "group", p, &at))
      parent[i] = static_cast<std::ptrdiff_t>(at);
  }
  for (std::size_t i = 0; i < d.groups.size(); ++i) {
    std::ptrdiff_t g = parent[i];
    // A chain without a cycle meets a group at most once, so it reaches -1 within as many steps as
    // there are groups; being on a group after the bound means the walk goes round. With A under B
    // and B under A, three steps never leave the pair.
    for (std::size_t steps = 0; g >= 0 && steps <= d.groups.size(); ++steps) g = parent[static_cast<std::size_t>(g)];
    if (g >= 0) p->at(d.groups[i].at, "group \"%s\" is its own ancestor", d.groups[i].name.c_str());
  }
  return parent;
}

// The native objects of a project, laid out so that the image writer can follow them.
struct ProjectObjects {
  // Holds the builder's own copy of the points; each curve points into its inner vector, so these
  // must live as long as the curves.
  std::vector<std::vector<sound::CurvePoint>> points;
  std::vector<sound::Curve> curves;
  // Parameters and events stand in hash order, while curves, nodes and attenuations keep the order
  // of the description. An index of one sort must not be used on the other.
  std::vector<GameParameter> parameters;
  // Runs parallel to parameters, so it is in hash order too.
  std::vector<std::vector<cstl::Pointer<char>>> listeners;
  std::vector<Event> events;
  // Per event in hash order its actions, made in the arrays below, each
  // reserved for every action so that none moves.
  std::vector<std::vector<cstl::Pointer<char>>> eventActions;
  std::vector<PlayEventAction> plays;
  std::vector<StopEventAction> stops;
  std::vector<PauseEventAction> pauses;
  std::vector<ResumeEventAction> resumes;
  std::vector<ChangeVolumeEventAction> volumeChanges;
  std::vector<ChangePitchEventAction> pitchChanges;
  // One array per kind, each reserved for every node so that none moves.
  std::vector<ParamsModifierResource> groups;
  std::vector<SimpleAudioResource> simples;
  std::vector<RandomShufflePlayerResource> shuffles;
  std::vector<RandomStandardPlayerResource> standards;
  std::vector<LoopSequence> loops;
  std::vector<PingPongSequence> pingPongs;
  std::vector<BlendAudioResource> blends;
  // Points into the per-kind arrays above; children, items, the control lists and resources use
  // the same index.
  std::vector<ParamsModifierResource*> nodes;  // in description order
  std::vector<std::vector<ParamsModifierResourcePtr>> children;
  std::vector<std::vector<cstl::Pointer<char>>> items;
  std::vector<std::vector<RealTimeParameterControl>> volumeControls, pitchControls;
  std::vector<ParamsModifierResourcePtr> resources;
  std::vector<Attenuation> attenuations;
  // Indexed by sound id rather than by position, with the slots left as constructed.
  std::vector<ResourceChain> chains;
  Project project;
};

// The result borrows the vector's storage, so call this only after the last element is in: a later
// push_back could move the elements and leave the array pointing at freed memory. An empty vector
// gives a null pointer and a count of 0.
template <typename T>
Array<T> arrayOf(std::vector<T>& v) {
  return {v.empty() ? nullptr : v.data(), static_cast<std::uint32_t>(v.size())};
}

// The returned address lasts only because reserveNodes has made room beforehand; without that, a
// later node of the same kind could move the earlier ones.
ParamsModifierResource* makeNode(NodeKind kind, ProjectObjects& o) {
  switch (kind) {
    case NodeKind::kGroup: return &o.groups.emplace_back();
    case NodeKind::kSimple: return &o.simples.emplace_back();
    case NodeKind::kShuffle: return &o.shuffles.emplace_back();
    case NodeKind::kStandard: return &o.standards.emplace_back();
    case NodeKind::kLoop: return &o.loops.emplace_back();
    case NodeKind::kPingPong: return &o.pingPongs.emplace_back();
    case NodeKind::kBlend: return &o.blends.emplace_back();
  }
  return nullptr;
}

// How many nodes there are of each kind is not counted, so each array gets room for the total,
// which is enough even if all nodes are of one kind.
void reserveNodes(std::size_t n, ProjectObjects& o) {
  o.groups.reserve(n);
  o.simples.reserve(n);
  o.shuffles.reserve(n);
  o.standards.reserve(n);
  o.loops.reserve(n);
  o.pingPongs.reserve(n);
  o.blends.reserve(n);
}

// The items of a player or sequence; the array the record points at.
Array<cstl::Pointer<char>>* itemsOf(ParamsModifierResource* node, NodeKind kind) {
  switch (kind) {
    case NodeKind::kShuffle: return &static_cast<RandomShufflePlayerResource*>(node)->items;
    case NodeKind::kStandard: return &static_cast<RandomStandardPlayerResource*>(node)->items;
    case NodeKind::kLoop: return &static_cast<LoopSequence*>(node)->items;
    case NodeKind::kPingPong: return &static_cast<PingPongSequence*>(node)->items;
    default: return nullptr;
  }
}

// Items of players name playable nodes.
void checkItems(const Description& d, const Names& n, Problems* p) {
  for (const GroupDef& g : d.groups) {
    for (const std::string& item : g.items) {
      std::size_t at = 0;
      // After an unknown item the loop goes on, so one run reports the bad items of all nodes.
      if (!find(n.groups, item, g.at, "node", p, &at)) continue;
      if (d.groups[at].kind == NodeKind::kGroup)
        p->at(g.at, "item \"%s\" of \"%s\" is a group, which cannot play", item.c_str(), g.name.c_str());
    }
  }
}

// What a node plays when it plays: its items, or a blend's children.
std::vector<std::vector<std::size_t>> playedBy(const Description& d, const Names& n,
                                               const std::vector<std::ptrdiff_t>& parent) {
  std::vector<std::vector<std::size_t>> played(d.groups.size());
  for (std::size_t i = 0; i < d.groups.size(); ++i) {
    for (const std::string& item : d.groups[i].items) {
      // Looks up directly instead of through find, so that an unknown name is passed over without
      // a second report.
      auto it = n.groups.find(item);
      if (it != n.groups.end()) played[i].push_back(it->second);
    }
    // A child is played through its parent only when that parent is a blend; under any other kind
    // the parent link adds nothing to play.
    if (parent[i] >= 0 && d.groups[static_cast<std::size_t>(parent[i])].kind == NodeKind::kBlend)
      played[static_cast<std::size_t>(parent[i])].push_back(i);
  }
  return played;
}

// A node that plays itself would play without end, one instance inside the next.
void checkPlayCycles(const Description& d, const Names& n, const std::vector<std::ptrdiff_t>& parent, Problems* p) {
  std::vector<std::vector<std::size_t>> played = playedBy(d, n, parent);
  // A node is on the path while the nodes it plays are being visited, and done afterwards. Meeting
  // a node on the path again is a cycle; meeting a done one is just two players sharing an item.
  enum : char { kNew, kOnPath, kDone };
  std::vector<char> state(d.groups.size(), kNew);
  std::vector<bool> reported(d.groups.size());
  auto visit = [&](auto& self, std::size_t i) -> void {
    if (state[i] == kDone) return;
    // If A plays B and B plays A, the visit goes A, B, A and reports A; B is then done and gets no
    // report of its own. The reported flag keeps a node that several cycles lead back to from
    // being named more than once.
    if (state[i] == kOnPath) {
      if (!reported[i]) p->at(d.groups[i].at, "node \"%s\" plays itself", d.groups[i].name.c_str());
      reported[i] = true;
      return;
    }
    // Must be set before going deeper, or a cycle would recurse without end.
    state[i] = kOnPath;
    for (std::size_t next : played[i]) self(self, next);
    state[i] = kDone;
  };
  for (std::size_t i = 0; i < d.groups.size(); ++i) visit(visit, i);
}

// The fields only the playable kinds have.
bool fillPlayable(const Description& d, const Names& n, ProjectObjects& o, Problems* p) {
  bool ok = true;
  std::map<std::uint32_t, bool> soundIds;
  // Gathers the ids in use, so that a node naming a missing sound is caught here.
  for (const SoundDef& s : d.sounds) soundIds[s.id] = true;
  for (std::size_t i = 0; i < d.groups.size(); ++i) {
    const GroupDef& g = d.groups[i];
    if (g.kind == NodeKind::kSimple) {
      auto* simple = static_cast<SimpleAudioResource*>(o.nodes[i]);
      if (!soundIds.count(g.soundId)) {
        p->at(g.at, "node \"%s\" plays sound id %u, which no sound has", g.name.c_str(), g.soundId);
        ok = false;
      }
      // The number stored is the sound's id from the description, not its position in the list of
      // sounds.
      simple->soundIndex = g.soundId;
      simple->loopCount = g.loopCount;
      simple->is3D = g.is3D ? 1 : 0;
      simple->extra = g.extra;
      std::size_t a = 0;
      if (!g.attenuation.empty()) {
        // Attenuations are kept in description order, so the index found is used directly. The
        // array already has its final size, which keeps this pointer valid.
        if (find(n.attenuations, g.attenuation, g.at, "attenuation", p, &a))
          simple->attenuation = &o.attenuations[a];
        else
          ok = false;
      }
    }
    if (Array<cstl::Pointer<char>>* items = itemsOf(o.nodes[i], g.kind)) {
      // The at call would throw on an unknown name, but build stops after checkItems has reported
      // one, so the names here are known. The node gets its array only after the last item is
      // pushed.
      for (const std::string& item : g.items) o.items[i].push_back({o.nodes[n.groups.at(item)]});
      *items = arrayOf(o.items[i]);
    }
    if (g.kind == NodeKind::kShuffle) {
      static_cast<RandomShufflePlayerResource*>(o.nodes[i])->noRepeat = g.noRepeat;
      static_cast<RandomShufflePlayerResource*>(o.nodes[i])->repeatCount = g.repeatCount;
    } else if (g.kind == NodeKind::kStandard) {
      static_cast<RandomStandardPlayerResource*>(o.nodes[i])->noRepeat = g.noRepeat;
      static_cast<RandomStandardPlayerResource*>(o.nodes[i])->repeatCount = g.repeatCount;
    } else if (g.kind == NodeKind::kLoop) {
      static_cast<LoopSequence*>(o.nodes[i])->repeatCount = g.repeatCount;
    } else if (g.kind == NodeKind::kPingPong) {
      static_cast<PingPongSequence*>(o.nodes[i])->repeatCount = g.repeatCount;
    }
  }
  return ok;
}

void copyModifier(const ModifierDef& from, ValueModifierResource* to) {
  to->offset = from.offset;
  to->min = from.min;
  to->max = from.max;
}

// Appends the action to the array of its kind and returns its address as the base type. That
// address stays good because fillActions reserves each of these arrays for the full number of
// actions first.
EventAction* makeAction(const ActionDef& a, ProjectObjects& o) {
  // Play, stop, pause and resume carry a fade; volume and pitch changes carry a value and the
  // absolute flag instead. Generic lambdas serve, as each kind is a type of its own.
  auto withFade = [&a](auto& action) -> EventAction* {
    copyModifier(a.fade, &action.fade);
    return &action;
  };
  auto withValue = [&a](auto& action) -> EventAction* {
    copyModifier(a.value, &action.value);
    action.absolute = a.absolute ? 1 : 0;
    return &action;
  };
  switch (a.kind) {
    case ActionKind::kPlay: return withFade(o.plays.emplace_back());
    case ActionKind::kStop: return withFade(o.stops.emplace_back());
    case ActionKind::kPause: return withFade(o.pauses.emplace_back());
    case ActionKind::kResume: return withFade(o.resumes.emplace_back());
    case ActionKind::kVolume: return withValue(o.volumeChanges.emplace_back());
    case ActionKind::kPitch: return withValue(o.pitchChanges.emplace_back());
  }
  return nullptr;
}

// Each event's actions in the order of their lines; a play names a node that plays.
bool fillActions(const Description& d, const Names& n, const std::vector<std::size_t>& eventAt, ProjectObjects& o,
                 Problems* p) {
  bool ok = true;
  std::size_t count = d.actions.size();
  // Events end up holding pointers to the actions, so none of these arrays may grow past its
  // reserve while the loop below fills them.
  o.plays.reserve(count);
  o.stops.reserve(count);
  o.pauses.reserve(count);
  o.resumes.reserve(count);
  o.volumeChanges.reserve(count);
  o.pitchChanges.reserve(count);
  o.eventActions.resize(d.events.size());
  for (const ActionDef& a : d.actions) {
    std::size_t event = 0, node = 0;
    bool found = find(n.events, a.event, a.at, "event", p, &event);
    // The lookup stands before the && so that it runs even when the event was unknown; a line with
    // both names wrong gets both reports.
    found = find(n.groups, a.target, a.at, "node", p, &node) && found;
    if (!found) {
      ok = false;
      continue;
    }
    // Only play is refused for a group; the other kinds may name one as their target.
    if (a.kind == ActionKind::kPlay && d.groups[node].kind == NodeKind::kGroup) {
      p->at(a.at, "event \"%s\" plays \"%s\", a group, which cannot play", a.event.c_str(), a.target.c_str());
      ok = false;
      continue;
    }
    EventAction* action = makeAction(a, o);
    action->scope = a.scope;
    action->allEmitters = a.allEmitters ? 1 : 0;
    action->delay = a.delay;
    action->target = o.nodes[node];
    // The event's description index is turned into its hash position here, so the list matches
    // o.events in the loop below.
    o.eventActions[eventAt[event]].push_back({action});
  }
  // Done after the loop because actions of different events may be mixed in the description, so a
  // list is complete only at the end.
  for (std::size_t i = 0; i < o.events.size(); ++i) o.events[i].actions = arrayOf(o.eventActions[i]);
  return ok;
}

// Appends a control for each definition whose parameter and curve are both known; the others are
// reported and left out, and the result is then false. The caller must wait until this returns
// before taking an array of out.
bool controlsOf(const std::vector<ControlDef>& defs, const Names& n, const std::vector<std::size_t>& parameterAt,
                ProjectObjects& o, Problems* p, std::vector<RealTimeParameterControl>* out) {
  bool ok = true;
  for (const ControlDef& c : defs) {
    std::size_t g = 0, curve = 0;
    bool found = find(n.parameters, c.parameter, c.at, "parameter", p, &g);
    found = find(n.curves, c.curve, c.at, "curve", p, &curve) && found;
    if (!found) {
      ok = false;
      continue;
    }
    RealTimeParameterControl r;
    r.rtpcCurve.curve = &o.curves[curve];
    // Parameters go through their hash position, whereas the curve above is used by its
    // description index.
    r.parameter = &o.parameters[parameterAt[g]];
    r.id = c.id;
    out->push_back(r);
  }
  return ok;
}

bool fillProject(const Description& d, const Names& n, const std::vector<std::ptrdiff_t>& parent, ProjectObjects& o,
                 Problems* p) {
  bool ok = true;
  // Both arrays get their final size before any address is taken, so the pointers to points and
  // curves hold.
  o.points.resize(d.curves.size());
  o.curves.resize(d.curves.size());
  for (std::size_t i = 0; i < d.curves.size(); ++i) {
    std::vector<sound::CurvePoint>& points = o.points[i] = d.curves[i].points;
    o.curves[i] = sound::Curve{static_cast<std::uint32_t>(points.size()), points.data(), d.curves[i].linear ? 1u : 0u};
  }
  // Slot parameterAt[i] receives the i-th parameter of the description; controlsOf uses the same
  // table to find it again.
  std::vector<std::size_t> parameterAt = hashOrder(d.parameters);
  o.parameters.resize(d.parameters.size());
  o.listeners.resize(d.parameters.size());
  for (std::size_t i = 0; i < d.parameters.size(); ++i) {
    GameParameter& g = o.parameters[parameterAt[i]];
    g.value = d.parameters[i].value;
    g.min = d.parameters[i].min;
    g.max = d.parameters[i].max;
    g.nameHash = hashName(d.parameters[i].name.c_str());
  }
  std::vector<std::size_t> eventAt = hashOrder(d.events);
  o.events.resize(d.events.size());
  for (std::size_t i = 0; i < d.events.size(); ++i) o.events[eventAt[i]].nameHash = hashName(d.events[i].name.c_str());

  std::size_t groups = d.groups.size();
  reserveNodes(groups, o);
  // The nodes are all made before any is linked, because a parent or an item may be defined
  // further down than the node that names it.
  for (const GroupDef& g : d.groups) o.nodes.push_back(makeNode(g.kind, o));
  o.children.resize(groups);
  o.items.resize(groups);
  o.volumeControls.resize(groups);
  o.pitchControls.resize(groups);
  o.resources.resize(groups);
  for (std::size_t i = 0; i < groups; ++i) {
    const GroupDef& g = d.groups[i];
    ParamsModifierResource& node = *o.nodes[i];
    // Nodes are identified by the hash of their name; checkNames has already refused two nodes
    // with the same one.
    node.id = hashName(g.name.c_str());
    node.maxInstances = g.maxInstances;
    node.volume.offset = g.volume.offset;
    node.volume.min = g.volume.min;
    node.volume.max = g.volume.max;
    node.pitch.offset = g.pitch.offset;
    node.pitch.min = g.pitch.min;
    node.pitch.max = g.pitch.max;
    // The call comes before && ok so that it still runs, and reports, after an earlier failure.
    ok = controlsOf(g.volumeControls, n, parameterAt, o, p, &o.volumeControls[i]) && ok;
    ok = controlsOf(g.pitchControls, n, parameterAt, o, p, &o.pitchControls[i]) && ok;
    node.volume.controls = arrayOf(o.volumeControls[i]);
    node.pitch.controls = arrayOf(o.pitchControls[i]);
    // The link is made in both directions: the child points at its parent here, and the parent's
    // list takes the child in description order.
    if (parent[i] >= 0) {
      auto up = static_cast<std::size_t>(parent[i]);
      node.parent = o.nodes[up];
      o.children[up].push_back({&node});
    }
    o.resources[i].resource = &node;
    // Every node with a control on a parameter listens to it, once.
    for (const auto* controls : {&o.volumeControls[i], &o.pitchControls[i]}) {
      // The pointer difference recovers the parameter's hash position, which is the index of its
      // listener list.
      for (const RealTimeParameterControl& r : *controls) {
        auto& list = o.listeners[static_cast<std::size_t>(r.parameter - o.parameters.data())];
        // Nodes are handled one at a time, so if this node is already in the list it is the last
        // entry, and looking at the back is enough. A node whose volume and pitch both follow one
        // parameter is listed once.
        if (list.empty() || list.back().object != &node) list.push_back({&node});
      }
    }
  }
  // Has to wait for the loop above to finish, since a parent may receive a child from any later
  // definition.
  for (std::size_t i = 0; i < groups; ++i) o.nodes[i]->children = arrayOf(o.children[i]);
  for (std::size_t i = 0; i < o.parameters.size(); ++i) o.parameters[i].listeners = arrayOf(o.listeners[i]);

  o.attenuations.resize(d.attenuations.size());
  for (std::size_t i = 0; i < d.attenuations.size(); ++i) {
    std::size_t curve = 0;
    if (!find(n.curves, d.attenuations[i].curve, d.attenuations[i].at, "curve", p, &curve)) {
      ok = false;
      continue;
    }
    // A curve with exactly the limit passes; one point more fails the build. The limit concerns
    // only curves used for attenuation, so a control may use a longer one.
    if (d.curves[curve].points.size() > kMaxAttenuationPoints) {
      p->at(d.attenuations[i].at, "attenuation \"%s\" has %zu points; the device holds %zu",
            d.attenuations[i].name.c_str(), d.curves[curve].points.size(), kMaxAttenuationPoints);
      ok = false;
    }
    o.attenuations[i].curve = &o.curves[curve];
  }
  // Needs the nodes and the sized attenuation array, as it stores pointers to both. The call comes
  // first so that its problems are reported along with earlier ones.
  ok = fillPlayable(d, n, o, p) && ok;
  ok = fillActions(d, n, eventAt, o, p) && ok;
  // The array must reach the highest id, so its size is that id plus one: sounds 3 and 7 give 8
  // slots, and with no sounds it is empty.
  std::uint32_t ids = 0;
  for (const SoundDef& s : d.sounds) ids = std::max(ids, s.id + 1);
  o.chains.resize(ids);

  // These arrays borrow from vectors in the same object, so the vectors must not change size from
  // here on.
  o.project.events = arrayOf(o.events);
  o.project.gameParameters = arrayOf(o.parameters);
  o.project.resources = arrayOf(o.resources);
  o.project.attenuations = arrayOf(o.attenuations);
  o.project.resourceChains = arrayOf(o.chains);
  return ok;
}

// The bytes are copied to out only when the writer succeeds; on failure out keeps what it had and
// a problem is added.
template <typename T>
bool writeImage(datacompile::ImageWriter& writer, const T* root, std::vector<std::uint8_t>* out, Problems* p) {
  datacompile::ImageBuffer image;
  if (!writer.writeBlob(image, root)) {
    p->add("the image writer refused the objects (see the log)");
    return false;
  }
  auto* bytes = reinterpret_cast<const std::uint8_t*>(image.data());
  out->assign(bytes, bytes + image.size());
  return true;
}

bool buildProject(const Description& d, const Names& n, const std::vector<std::ptrdiff_t>& parent,
                  const datacompile::Layout& layout, Output* out, Problems* p) {
  // The image is made from pointers into this local object, so it has to live until writeImage
  // returns.
  ProjectObjects o;
  if (!fillProject(d, n, parent, o, p) || !p->empty()) return false;
  datacompile::ImageWriter writer(layout);
  // The project reaches its nodes and actions through pointers that do not tell the concrete type.
  // Each per-kind array is therefore added under its own element type, and a new kind needs its
  // line below as well.
  writer.add(&o.project);
  auto addAll = [&writer](const auto& nodes) {
    // An empty vector may have a null data pointer, so there is nothing to hand over.
    if (!nodes.empty()) writer.add(nodes.data(), nodes.size());
  };
  addAll(o.groups);
  addAll(o.simples);
  addAll(o.shuffles);
  addAll(o.standards);
  addAll(o.loops);
  addAll(o.pingPongs);
  addAll(o.blends);
  addAll(o.plays);
  addAll(o.stops);
  addAll(o.pauses);
  addAll(o.resumes);
  addAll(o.volumeChanges);
  addAll(o.pitchChanges);
  return writeImage(writer, &o.project, &out->project, p);
}

bool buildBank(const Description& d, const datacompile::Layout& layout, Output* out, Problems* p) {
  std::vector<std::string> fileNames;
  // Room for each name up front keeps the strings from moving. The characters of a short string
  // can lie inside the string object itself, so a move would invalidate the c_str pointers passed
  // on below.
  fileNames.reserve(d.sounds.size());
  // A deque keeps its elements in place when more are added at the end, so the pointers in infos
  // stay valid without a reserve.
  std::deque<sound::win32::fmod::MemorySoundResource> memory;
  std::deque<sound::win32::fmod::StreamedSoundResource> streamed;
  std::vector<SoundResourceInfo> infos(d.sounds.size());
  for (std::size_t i = 0; i < d.sounds.size(); ++i) {
    const SoundDef& s = d.sounds[i];
    std::vector<std::uint8_t> ogg = oggOf(s, d, p);
    // A sound without data is skipped rather than ending the loop, so the remaining sounds are
    // still converted and their problems gathered before the check after it.
    if (ogg.empty()) continue;
    out->sounds.emplace_back(s.name + ".ogg", std::move(ogg));
    // The bank's name starts with a slash, while the output entry is relative to the sound folder:
    // "music/menu" gives "/music/menu.ogg" here and "music/menu.ogg" there.
    fileNames.push_back("/" + s.name + ".ogg");
    infos[i].resourceId = s.id;
    if (s.streamed)
      infos[i].resource = &streamed.emplace_back(fileNames.back().c_str());
    else
      infos[i].resource = &memory.emplace_back(fileNames.back().c_str());
  }
  // Comes before the bank is assembled, so no image is made from an incomplete set of sounds.
  if (!p->empty()) return false;
  SoundBank bank;
  bank.resources = arrayOf(infos);
  datacompile::ImageWriter writer(layout);
  writer.add(&bank);
  for (const auto& r : memory) writer.add(&r);
  for (const auto& r : streamed) writer.add(&r);
  return writeImage(writer, &bank, &out->bank, p);
}

}  // namespace

bool build(const Description& d, const datacompile::Layout& layout, Output* out, Problems* problems) {
  *out = Output{};
  // The inputs are noted before any check, and writeOutput passes them on to the file run.
  if (!d.file.empty()) out->inputs.push_back(d.file);
  // A source that begins with "tone:" is generated and has no file; any other is a path relative
  // to the description's folder.
  for (const SoundDef& sound : d.sounds)
    if (sound.source.rfind("tone:", 0) != 0) out->inputs.push_back(d.folder + "/" + sound.source);
  Names names = checkNames(d, problems);
  std::vector<std::ptrdiff_t> parent = parentsOf(d, names, problems);
  checkItems(d, names, problems);
  // The steps after this rely on the item names being known and on the parent links being free of
  // cycles.
  if (!problems->empty()) return false;
  checkPlayCycles(d, names, parent, problems);
  if (!problems->empty()) return false;
  // The && keeps the sounds from being converted when the project itself could not be built.
  return buildProject(d, names, parent, layout, out, problems) && buildBank(d, layout, out, problems);
}

bool writeOutput(const Output& out, const std::string& folder, Problems* problems) {
  std::error_code error;
  // The error code is tested rather than the return value, which is also false when the folder
  // already exists.
  std::filesystem::create_directories(std::filesystem::path(folder) / "sound", error);
  if (error) {
    problems->add(folder + ": " + error.message());
    return false;
  }
  // Every file of the output goes into place together, or none does.
  RunFiles run;
  for (const std::string& input : out.inputs) run.addInput(input);
  // A failed add skips what follows and falls through to the report at the end, so the run's error
  // text is recorded once.
  bool ok = run.add(folder + "/sound.prj", out.project) && run.add(folder + "/sound.bnk", out.bank);
  for (const auto& [name, bytes] : out.sounds) {
    if (!ok) break;
    std::filesystem::path path = std::filesystem::path(folder) / "sound" / name;
    // A sound name may hold folders, so "music/menu" needs sound/music to exist before its file is
    // added.
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) {
      problems->add(path.parent_path().string() + ": " + error.message());
      return false;
    }
    ok = run.add(path.string(), bytes);
  }
  // Commit is reached only if each add succeeded; the early return above leaves without it.
  if (ok) ok = run.commit();
  if (!ok) problems->add(run.error());
  return ok;
}

}  // namespace tools::soundproject
