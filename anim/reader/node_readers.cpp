#include "anim/reader/node_readers.h"

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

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

// The states, groups and transitions of one "StateMachine" element.
class MachineBuild {
 public:
  MachineBuild(pugi::xml_node element, NetworkReader& reader, const ReadArguments& args)
      : element_(element), reader_(reader), args_(args) {}

  bool run(StateMachineNode& machine) {
    if (!collect(element_, nullptr)) return false;
    propagate();
    indexAutoTransitions();
    for (auto& [name, entry] : states_) {
      if (!entry.definition) return false;
      std::uint32_t pushed = 0;
      for (const std::string& g : entry.groups) pushed += reader_.pushEventDeclarations(groupEvents(groups_[g]));
      State* s = readState(machine, entry.definition);
      reader_.popEventDeclarations(pushed);
      if (!s) return false;
      entry.state = s;
      for (const std::string& g : entry.groups) groups_[g].states.push_back(s);
    }
    return addTransitions();
  }

 private:
  struct StateEntry {
    pugi::xml_node definition;
    std::vector<std::string> directGroups;
    std::set<std::string> groups;
    State* state = nullptr;
  };
  struct GroupEntry {
    std::vector<pugi::xml_node> definitions;
    std::vector<std::string> enclosing;
    std::vector<State*> states;
    // The event declarations of every definition, read on first use.
    NetworkReader::EventDeclarations events;
    bool eventsRead = false;
  };

  const NetworkReader::EventDeclarations& groupEvents(GroupEntry& group) {
    if (!group.eventsRead) {
      for (pugi::xml_node def : group.definitions) reader_.readEventDeclarations(def, group.events);
      group.eventsRead = true;
    }
    return group.events;
  }

  bool collect(pugi::xml_node parent, const char* group) {
    for (pugi::xml_node s = parent.child("state"); s; s = s.next_sibling("state")) {
      const char* name = s.attribute("name") ? s.attribute("name").value() : s.attribute("link").value();
      if (!name[0]) return false;
      StateEntry& entry = states_[name];
      if (group) entry.directGroups.emplace_back(group);
      if (!s.attribute("link")) {
        if (entry.definition) return false;
        entry.definition = s;
      }
    }
    for (pugi::xml_node g = parent.child("state_group"); g; g = g.next_sibling("state_group")) {
      const char* name = g.attribute("name").value();
      if (!name[0]) return false;
      GroupEntry& entry = groups_[name];
      entry.definitions.push_back(g);
      if (group) entry.enclosing.emplace_back(group);
      if (!collect(g, name)) return false;
    }
    return true;
  }

  void addGroup(StateEntry& s, const std::string& g) {
    if (!s.groups.insert(g).second) return;
    for (const std::string& outer : groups_[g].enclosing) addGroup(s, outer);
  }

  void propagate() {
    for (auto& [name, entry] : states_)
      for (const std::string& g : entry.directGroups) addGroup(entry, g);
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
    // The state map holds each name once.
    State* s = machine.appendState(name, node);
    reader_.attachEvents("state", *s, 0, 1, nullptr);
    reader_.popEventDeclarations(own);
    return s;
  }

  // Each state would otherwise look through every transition of the machine.
  void indexAutoTransitions() {
    for (pugi::xml_node t = element_.child("transition"); t; t = t.next_sibling("transition"))
      if (NetworkReader::isAutoTransition(t)) autos_[t.child("source").attribute("name").value()].push_back(t);
  }

  // What NetworkReader::pushAutoEvents pushes for the state, from the index.
  std::uint32_t pushAutoEvents(const char* state) {
    auto it = autos_.find(state);
    if (it == autos_.end()) return 0;
    for (pugi::xml_node t : it->second) reader_.pushAutoEvent(t);
    return static_cast<std::uint32_t>(it->second.size());
  }

  // The states a source or target name stands for: its group's, else its state.
  bool resolve(const char* name, std::span<State* const>& out) {
    if (!name[0]) return false;
    auto g = groups_.find(std::string_view(name));
    if (g != groups_.end()) {
      out = g->second.states;
      return true;
    }
    auto s = states_.find(std::string_view(name));
    if (s == states_.end() || !s->second.state) return false;
    out = {&s->second.state, 1};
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

  pugi::xml_node element_;
  NetworkReader& reader_;
  const ReadArguments& args_;
  // Looked up by the document's texts as they are, without a copy.
  std::map<std::string, StateEntry, std::less<>> states_;  // visited in name order
  std::map<std::string, GroupEntry, std::less<>> groups_;
  // Transitions whose event has "_auto", by source name, in document order;
  // the names point into the document.
  std::unordered_map<std::string_view, std::vector<pugi::xml_node>> autos_;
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
