#include "anim/reader/node_readers.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "anim/clip/clip.h"
#include "anim/network/state_machine_node.h"
#include "anim/node/animation_node.h"
#include "anim/node/blend2_match_events_node.h"
#include "anim/node/blend2_node.h"
#include "anim/node/filter_node.h"
#include "anim/node/null_node.h"
#include "anim/node/random_container_node.h"
#include "anim/node/single_frame_node.h"
#include "anim/pose/pose.h"
#include "anim/reader/read_values.h"
#include "core/cstl/strings.h"

namespace anim {

namespace {

bool same(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

const Clip* findClip(const ReadArguments& args, const char* name) { return ClipSet::find(args.clips, name); }

// "BlendMode": absent gives BLEND; a text that is no mode fails.
bool readBlendMode(pugi::xml_node e, NetworkReader& r, std::uint32_t& mode) {
  Accessor<StringWrapper> text;
  mode = kBlend;
  if (!r.context().readStringParameter(e, "BlendMode", text, r.parameters()->strings())) return true;
  StringWrapper value = text.value();
  const char* t = value.c_str() ? value.c_str() : "";
  if (cstl::compareNoCase(t, "BLEND") == 0) return mode = kBlend, true;
  if (cstl::compareNoCase(t, "ADD") == 0) return mode = kAdd, true;
  if (cstl::compareNoCase(t, "SUBTRACT") == 0) return mode = kSubtract, true;
  return false;
}

// A clip player's automatic event name: its source name and "_auto".
std::string automaticName(const char* source) {
  std::string name;
  name.reserve(std::strlen(source) + 5);
  return name.append(source).append("_auto");
}

class AnimationReader : public INodeReader {
 public:
  const char* typeName() const override { return "Animation"; }
  Node* read(pugi::xml_node e, NetworkReader& r, const ReadArguments& args) override {
    pugi::xml_node source = e.child("source");
    if (!source) return nullptr;
    const char* name = source.attribute("name").value();
    const Clip* clip = findClip(args, name);
    if (!clip) {
      if (!readBool(source.attribute("optional").value())) return nullptr;
      return new AnimationNode(nullptr, args.mapping, nullptr, 0, 0, false, nullptr, 0, 1.0f, false, nullptr);
    }
    ParameterHolder<float>* floats = r.parameters()->floats();
    Accessor<float> speed(1.0f), start(0.0f), end(clip->duration), duration(clip->duration);
    Accessor<unsigned int> playback(0u);
    bool rate = r.context().readFloatParameter(e, "Rate", speed, floats);
    bool hasDuration = r.context().readFloatParameter(e, "Duration", duration, floats);
    r.context().readFloatParameter(e, "StartRange", start, floats);
    r.context().readFloatParameter(e, "EndRange", end, floats);
    if (hasDuration && !rate) speed = Accessor<float>((end.value() - start.value()) / duration.value());
    static const std::map<std::string, unsigned int> kPlayback{{"backward", AnimationNode::kBackwards},
                                                               {"loop", AnimationNode::kLoop}};
    r.context().readEnumParameter(e, "Playback", playback, kPlayback);
    auto* node = new AnimationNode(clip, args.mapping, playback, speed, start, end, nullptr);
    r.attachEvents("animation", *node, start.value(), end.value(), automaticName(name).c_str());
    return node;
  }
};

class Blend2Reader : public INodeReader {
 public:
  const char* typeName() const override { return "Blend2"; }
  Node* read(pugi::xml_node e, NetworkReader& r, const ReadArguments& args) override {
    Accessor<float> weight(0.0f);
    std::uint32_t mode = kBlend;
    if (!r.context().readFloatParameter(e, "BlendWeight", weight, r.parameters()->floats())) return nullptr;
    if (!readBlendMode(e, r, mode)) return nullptr;
    std::unique_ptr<Node> in1(r.readChildNode(e, "input1", args));
    if (!in1) return nullptr;
    std::unique_ptr<Node> in2(r.readChildNode(e, "input2", args));
    if (!in2) return nullptr;
    return new Blend2Node(in1.release(), in2.release(), weight, mode);
  }
};

class Blend2MatchEventsReader : public INodeReader {
 public:
  const char* typeName() const override { return "Blend2MatchEvents"; }
  Node* read(pugi::xml_node e, NetworkReader& r, const ReadArguments& args) override {
    Accessor<float> weight(0.0f);
    std::uint32_t mode = kBlend;
    if (!r.context().readFloatParameter(e, "BlendWeight", weight, r.parameters()->floats())) return nullptr;
    if (!readBlendMode(e, r, mode)) return nullptr;
    Accessor<StringWrapper> event;
    if (!r.context().readStringParameter(e, "EventName", event, r.parameters()->strings())) return nullptr;
    std::unique_ptr<Node> in1(r.readChildNode(e, "input1", args));
    if (!in1) return nullptr;
    std::unique_ptr<Node> in2(r.readChildNode(e, "input2", args));
    if (!in2) return nullptr;
    for (const char* input : {"input1", "input2"}) {
      pugi::xml_node inner = r.followLink(e.child(input).child("blend_node"));
      if (!same(inner.attribute("type").value(), "animation")) return nullptr;
    }
    StringWrapper name = event.value();
    Node* node = Blend2MatchEventsNode::create(static_cast<AnimationNode*>(in1.get()),
                                               static_cast<AnimationNode*>(in2.get()), weight, name.c_str(), mode);
    if (!node) return nullptr;
    in1.release();
    in2.release();
    return node;
  }
};

class FilterReader : public INodeReader {
 public:
  const char* typeName() const override { return "Filter"; }
  Node* read(pugi::xml_node e, NetworkReader& r, const ReadArguments& args) override {
    pugi::xml_node list;
    bool exclude = true;
    if (!(list = e.child("filterout")) && !(list = e.child("exclude"))) {
      list = e.child("include");
      exclude = false;
    }
    if (!list) return nullptr;
    auto mask = std::make_unique<FilterData>(args.boneCount + args.channelCount);
    if (exclude) mask->setAll(true);
    std::string text = list.text().get();
    std::size_t at = 0;
    while (at < text.size()) {
      at = text.find_first_not_of(" \t\r\n\v\f", at);
      if (at == std::string::npos) break;
      std::size_t end = text.find_first_of(" \t\r\n\v\f", at);
      std::string name = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
      at = end == std::string::npos ? text.size() : end;
      std::int64_t bit = bitOf(name.c_str(), args);
      if (bit >= 0) mask->set(static_cast<std::uint32_t>(bit), !exclude);
    }
    Node* input = r.readChildNode(e, "input1", args);
    if (!input) return nullptr;
    return new FilterNode(input, mask.release());
  }

 private:
  // The pose position of a bone or channel name, or -1.
  static std::int64_t bitOf(const char* name, const ReadArguments& args) {
    if (!args.clips) return -1;
    const NodeMapping* m = args.mapping;
    if (args.clips->boneNames) {
      std::int32_t i = args.clips->boneNames->find(name);
      if (i >= 0) {
        if (!m) return i;
        for (std::uint32_t p = 0; p < m->boneCount; ++p)
          if (m->table[p] == i) return p;
        return -1;
      }
    }
    if (args.clips->channelNames) {
      std::int32_t j = args.clips->channelNames->find(name);
      if (j >= 0) {
        if (!m) return std::int64_t{args.boneCount} + j;
        for (std::uint32_t p = m->boneCount; p < m->boneCount + m->channelCount; ++p)
          if (m->table[p] == j) return p;
      }
    }
    return -1;
  }
};

class SingleFrameReader : public INodeReader {
 public:
  const char* typeName() const override { return "SingleFrame"; }
  Node* read(pugi::xml_node e, NetworkReader& r, const ReadArguments& args) override {
    Accessor<float> frame(0.0f);
    if (!r.context().readFloatParameter(e, "FrameTime", frame, r.parameters()->floats())) return nullptr;
    pugi::xml_node source = e.child("source");
    if (!source) return nullptr;
    const Clip* clip = findClip(args, source.attribute("name").value());
    if (!clip) return nullptr;
    return new SingleFrameNode(clip, args.mapping, frame);
  }
};

class NullReader : public INodeReader {
 public:
  const char* typeName() const override { return "null"; }
  Node* read(pugi::xml_node e, NetworkReader&, const ReadArguments&) override {
    const char* id = e.attribute("id").value();
    if (!id[0]) return nullptr;
    auto* list = new EventList(1);
    TimeSeg whole{0, 1};
    list->setEvent(0, id, &whole, 1);
    auto* node = new NullNode(id);
    node->setEventList(list);
    return node;
  }
};

class RandomContainerReader : public INodeReader {
 public:
  const char* typeName() const override { return "RandomContainer"; }
  Node* read(pugi::xml_node e, NetworkReader& r, const ReadArguments& args) override {
    std::vector<RandomContainerNode::Entry> entries;
    auto release = [&] {
      for (auto& entry : entries) delete entry.node;
      return nullptr;
    };
    for (pugi::xml_node c = e.child("blend_node"); c; c = c.next_sibling("blend_node")) {
      Node* node = r.readNode(c, args);
      if (!node) return release();
      if (!c.attribute("probability") || entries.size() >= NetworkReader::kMaxRandomEntries) {
        delete node;
        return release();
      }
      entries.push_back({node, r.readFloatAttribute(c, "probability")});
    }
    return new RandomContainerNode(entries.data(), static_cast<std::uint32_t>(entries.size()));
  }
};

// The states, groups and transitions of one "StateMachine" element. Names
// are the document's texts; the tables are flat arrays sorted by name, so a
// machine costs a handful of allocations however many states it has.
class MachineBuild {
 public:
  MachineBuild(pugi::xml_node element, NetworkReader& reader, const ReadArguments& args)
      : element_(element), reader_(reader), args_(args) {}

  bool run(StateMachineNode& machine) {
    if (!collect(element_, kNoGroup) || !gatherStates()) return false;
    propagate();
    indexAutoTransitions();
    for (StateEntry& entry : states_) {
      if (!entry.definition) return false;
      std::uint32_t pushed = 0;
      for (std::uint32_t g : membersOf(entry)) pushed += reader_.pushEventDeclarations(groupEvents(groups_[g]));
      State* s = readState(machine, entry.definition);
      reader_.popEventDeclarations(pushed);
      if (!s) return false;
      entry.state = s;
      for (std::uint32_t g : membersOf(entry)) groups_[g].states.push_back(s);
    }
    return addTransitions();
  }

 private:
  static constexpr std::uint32_t kNoGroup = 0xFFFFFFFFu;

  // One "state" element as collected, with the group whose element holds it.
  struct StateRef {
    std::string_view name;
    pugi::xml_node element;
    std::uint32_t group;
  };
  struct StateEntry {
    std::string_view name;
    pugi::xml_node definition;
    std::uint32_t firstRef = 0, refCount = 0;  // its "state" elements in refs_, in document order
    std::uint32_t firstMember = 0, memberCount = 0;  // its groups in members_, in name order
    State* state = nullptr;
  };
  struct GroupEntry {
    std::string_view name;
    std::vector<pugi::xml_node> definitions;
    std::vector<std::uint32_t> enclosing;
    std::vector<State*> states;
    // The event declarations of every definition, read on first use.
    NetworkReader::EventDeclarations events;
    bool eventsRead = false;
  };

  std::span<const std::uint32_t> membersOf(const StateEntry& e) const {
    return {members_.data() + e.firstMember, e.memberCount};
  }

  const NetworkReader::EventDeclarations& groupEvents(GroupEntry& group) {
    if (!group.eventsRead) {
      for (pugi::xml_node def : group.definitions) reader_.readEventDeclarations(def, group.events);
      group.eventsRead = true;
    }
    return group.events;
  }

  std::uint32_t groupOf(std::string_view name) {
    auto [at, added] = groupIndex_.try_emplace(name, static_cast<std::uint32_t>(groups_.size()));
    if (added) groups_.push_back(GroupEntry{name, {}, {}, {}, {}, false});
    return at->second;
  }

  bool collect(pugi::xml_node parent, std::uint32_t group) {
    for (pugi::xml_node s = parent.child("state"); s; s = s.next_sibling("state")) {
      pugi::xml_attribute name = s.attribute("name");
      pugi::xml_attribute link = s.attribute("link");
      const char* text = name ? name.value() : link.value();
      if (!text[0]) return false;
      refs_.push_back({text, link ? pugi::xml_node() : s, group});
    }
    for (pugi::xml_node g = parent.child("state_group"); g; g = g.next_sibling("state_group")) {
      const char* name = g.attribute("name").value();
      if (!name[0]) return false;
      std::uint32_t index = groupOf(name);
      groups_[index].definitions.push_back(g);
      if (group != kNoGroup) groups_[index].enclosing.push_back(group);
      if (!collect(g, index)) return false;
    }
    return true;
  }

  // One entry a name, in name order; a name defined twice fails.
  bool gatherStates() {
    std::stable_sort(refs_.begin(), refs_.end(), [](const StateRef& a, const StateRef& b) { return a.name < b.name; });
    for (std::uint32_t i = 0; i < refs_.size(); ++i) {
      if (states_.empty() || states_.back().name != refs_[i].name) states_.push_back({refs_[i].name, {}, i});
      StateEntry& e = states_.back();
      ++e.refCount;
      if (refs_[i].element) {
        if (e.definition) return false;
        e.definition = refs_[i].element;
      }
    }
    return true;
  }

  void addGroup(std::vector<std::uint32_t>& into, std::uint32_t g) {
    if (std::find(into.begin(), into.end(), g) != into.end()) return;
    into.push_back(g);
    for (std::uint32_t outer : groups_[g].enclosing) addGroup(into, outer);
  }

  // Each state's groups, direct or through enclosing groups, in group name order.
  void propagate() {
    std::vector<std::uint32_t> groups;
    for (StateEntry& entry : states_) {
      groups.clear();
      for (std::uint32_t r = entry.firstRef; r < entry.firstRef + entry.refCount; ++r)
        if (refs_[r].group != kNoGroup) addGroup(groups, refs_[r].group);
      std::sort(groups.begin(), groups.end(),
                [this](std::uint32_t a, std::uint32_t b) { return groups_[a].name < groups_[b].name; });
      entry.firstMember = static_cast<std::uint32_t>(members_.size());
      entry.memberCount = static_cast<std::uint32_t>(groups.size());
      members_.insert(members_.end(), groups.begin(), groups.end());
    }
  }

  State* readState(StateMachineNode& machine, pugi::xml_node def) {
    const char* name = def.attribute("name").value();
    if (!name[0]) return nullptr;
    std::uint32_t own = reader_.pushEventDeclarations(def);
    Node* node = nullptr;
    if (pugi::xml_node inner = def.child("blend_node")) {
      std::uint32_t autos = pushAutoEvents(name);
      node = reader_.readNode(inner, args_);
      reader_.popEventDeclarations(autos);
      if (!node) {
        reader_.popEventDeclarations(own);
        return nullptr;
      }
    }
    // The state table holds each name once.
    State* s = machine.appendState(name, node);
    reader_.attachEvents("state", *s, 0, 1, nullptr);
    reader_.popEventDeclarations(own);
    return s;
  }

  // Each state would otherwise look through every transition of the machine:
  // the auto transitions by source name, each name's in document order.
  void indexAutoTransitions() {
    for (pugi::xml_node t = element_.child("transition"); t; t = t.next_sibling("transition"))
      if (NetworkReader::isAutoTransition(t)) autos_.push_back({t.child("source").attribute("name").value(), t});
    std::stable_sort(autos_.begin(), autos_.end(), [](const AutoRef& a, const AutoRef& b) { return a.source < b.source; });
  }

  // What NetworkReader::pushAutoEvents pushes for the state, from the index.
  std::uint32_t pushAutoEvents(std::string_view state) {
    auto [from, to] = std::equal_range(autos_.begin(), autos_.end(), AutoRef{state, {}},
                                       [](const AutoRef& a, const AutoRef& b) { return a.source < b.source; });
    for (auto at = from; at != to; ++at) reader_.pushAutoEvent(at->transition);
    return static_cast<std::uint32_t>(to - from);
  }

  // The states a source or target name stands for: its group's, else its state.
  bool resolve(const char* name, std::span<State* const>& out) {
    if (!name[0]) return false;
    auto g = groupIndex_.find(std::string_view(name));
    if (g != groupIndex_.end()) {
      out = groups_[g->second].states;
      return true;
    }
    auto s = std::lower_bound(states_.begin(), states_.end(), std::string_view(name),
                              [](const StateEntry& e, std::string_view n) { return e.name < n; });
    if (s == states_.end() || s->name != name || !s->state) return false;
    out = {&s->state, 1};
    return true;
  }

  bool addTransitions() {
    for (pugi::xml_node t = element_.child("transition"); t; t = t.next_sibling("transition")) {
      std::span<State* const> from, to;
      if (!resolve(t.child("source").attribute("name").value(), from) ||
          !resolve(t.child("target").attribute("name").value(), to))
        return false;
      const char* event = t.attribute("event").value();
      bool isAuto = readInt(t.attribute("auto_transition").value()) == 1;
      const char* condition = t.child("condition").attribute("param").value();
      Accessor<float> mix(0.0f);
      reader_.context().readFloatParameter(t, "MixTime", mix, reader_.parameters()->floats());
      float mixTime = mix.value();
      for (State* s : from)
        for (State* d : to)
          State::addTransition(s, event, d, nullptr, 0, mixTime, false, isAuto, condition[0] ? condition : nullptr);
    }
    return true;
  }

  struct AutoRef {
    std::string_view source;
    pugi::xml_node transition;
  };

  pugi::xml_node element_;
  NetworkReader& reader_;
  const ReadArguments& args_;
  std::vector<StateRef> refs_;
  std::vector<StateEntry> states_;  // by name, byte-wise
  std::vector<std::uint32_t> members_;
  std::vector<GroupEntry> groups_;
  std::map<std::string_view, std::uint32_t> groupIndex_;
  std::vector<AutoRef> autos_;  // by source name
};

class StateMachineReader : public INodeReader {
 public:
  const char* typeName() const override { return "StateMachine"; }
  Node* read(pugi::xml_node e, NetworkReader& r, const ReadArguments& args) override {
    Accessor<StringWrapper> init;
    if (!r.context().readStringParameter(e, "InitState", init, r.parameters()->strings())) return nullptr;
    if (!e.child("state") && !e.child("state_group")) return nullptr;
    auto machine = std::make_unique<StateMachineNode>(args.recordCapacity, args.queueCapacity, args.eventCapacity);
    MachineBuild build(e, r, args);
    if (!build.run(*machine)) return nullptr;
    StringWrapper name = init.value();
    if (!name.c_str() || !machine->setInitialState(name.c_str())) return nullptr;
    machine->reset();
    return machine.release();
  }
};

}  // namespace

std::vector<INodeReader*> makeNodeReaders() {
  return {new AnimationReader, new Blend2Reader, new Blend2MatchEventsReader, new FilterReader,
          new SingleFrameReader, new StateMachineReader, new NullReader, new RandomContainerReader};
}

}  // namespace anim
