/*
 * Turns the "blend_node" elements of a network document into nodes, with one INodeReader subclass
 * for each type word. A reader takes its settings through the NetworkReadContext and builds its
 * inputs by calling back into NetworkReader, so the tree is built depth first, and an input that
 * fails makes its parent return null as well. Events travel through a stack of declarations in the
 * NetworkReader: the state machine code pushes them, the clip and state readers beneath take what
 * applies to them, and whoever pushed pops the same number. MachineBuild does the largest job in a
 * fixed order: it collects and sorts names, builds the states, and adds transitions last, since
 * those need the finished State pointers.
 */
#include "anim/reader/node_readers.h"

#include <algorithm>
#include <cstring>
#include <iterator>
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

using detail::ElementTable;
using detail::Key;
using detail::kNone;
using detail::Tag;

bool same(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

const Clip* findClip(const ReadArguments& args, const char* name) { return ClipSet::find(args.clips, name); }

// "BlendMode": absent gives BLEND; a text that is no mode fails.
bool readBlendMode(std::uint32_t e, NetworkReader& r, std::uint32_t& mode) {
  const char* text = nullptr;
  mode = kBlend;
  if (!r.context().readTextOnce(e, "BlendMode", r.parameters()->strings(), text)) return true;
  // A parameter that holds no text gives null here. It becomes "", which matches no mode, so the
  // read fails instead of falling back to BLEND.
  const char* t = text ? text : "";
  if (cstl::compareNoCase(t, "BLEND") == 0) return mode = kBlend, true;
  if (cstl::compareNoCase(t, "ADD") == 0) return mode = kAdd, true;
  if (cstl::compareNoCase(t, "SUBTRACT") == 0) return mode = kSubtract, true;
  return false;
}

// A clip player's automatic event name: its source name and "_auto".
std::string automaticName(const char* source) {
  std::string name;
  // The 5 is the length of "_auto", so both appends fit in one reservation.
  name.reserve(std::strlen(source) + 5);
  return name.append(source).append("_auto");
}

// Builds a clip player from the clip its "source" child names. An unknown clip fails the read
// unless the source is marked optional; then a node with a null clip stands in, so the rest of the
// network can still be built.
class AnimationReader : public INodeReader {
 public:
  const char* typeName() const override { return "Animation"; }
  Node* read(pugi::xml_node element, NetworkReader& r, const ReadArguments& args) override {
    const ElementTable& t = r.elements();
    const std::uint32_t e = r.elementOf(element);
    const std::uint32_t source = t.child(e, Tag::kSource);
    if (source == kNone) return nullptr;
    const char* name = t.value(source, Key::kName);
    const Clip* clip = findClip(args, name);
    if (!clip) {
      if (!readBool(t.value(source, Key::kOptional))) return nullptr;
      return new AnimationNode(nullptr, args.mapping, nullptr, 0, 0, false, nullptr, 0, 1.0f, false, nullptr);
    }
    ParameterHolder<float>* floats = r.parameters()->floats();
    // The defaults play the whole clip at normal speed: the range runs from 0 to the clip's
    // duration. A setting that is absent leaves its default untouched.
    Accessor<float> speed(1.0f), start(0.0f), end(clip->duration), duration(clip->duration);
    Accessor<unsigned int> playback(0u);
    // Its five settings found in one pass over its children.
    static constexpr const char* kSettings[] = {"Rate", "Duration", "StartRange", "EndRange", "Playback"};
    std::uint32_t at[std::size(kSettings)];
    // Slot i of the result belongs to name i of kSettings, so the names and the indexes used below
    // must change together.
    r.context().findSettings(e, kSettings, std::size(kSettings), at);
    bool rate = r.context().readFloatSetting(at[0], speed, floats);
    bool hasDuration = r.context().readFloatSetting(at[1], duration, floats);
    r.context().readFloatSetting(at[2], start, floats);
    r.context().readFloatSetting(at[3], end, floats);
    // A Duration without a Rate is turned into a speed, after the range is read because the range
    // decides it. With StartRange 0.5, EndRange 2.5 and Duration 4 the speed is (2.5 - 0.5) / 4 =
    // 0.5. It is worked out once from the values at read time; an explicit Rate wins over
    // Duration.
    if (hasDuration && !rate) speed = Accessor<float>((end.value() - start.value()) / duration.value());
    static const std::map<std::string, unsigned int> kPlayback{{"backward", AnimationNode::kBackwards},
                                                               {"loop", AnimationNode::kLoop}};
    r.context().readEnumSetting(at[4], playback, kPlayback);
    // The taken entries stay valid only until the next take or attach, so the node is created from
    // them right away.
    const std::uint32_t events = r.takeEvents("animation", start.value(), end.value(), automaticName(name).c_str());
    return createWithEvents<AnimationNode>(r.takenEvents(), events, clip, args.mapping, playback, speed, start, end,
                                           nullptr);
  }
};

// BlendWeight and both inputs are required, BlendMode is optional. The settings come first, so a
// bad one fails before any input is built.
class Blend2Reader : public INodeReader {
 public:
  const char* typeName() const override { return "Blend2"; }
  Node* read(pugi::xml_node element, NetworkReader& r, const ReadArguments& args) override {
    const std::uint32_t e = r.elementOf(element);
    Accessor<float> weight(0.0f);
    std::uint32_t mode = kBlend;
    if (!r.context().readFloatParameter(e, "BlendWeight", weight, r.parameters()->floats())) return nullptr;
    if (!readBlendMode(e, r, mode)) return nullptr;
    // The inputs are held by unique_ptr until the node exists, so the first is freed when the
    // second fails.
    std::unique_ptr<Node> in1(r.readChildNode(e, Tag::kInput1, args));
    if (!in1) return nullptr;
    std::unique_ptr<Node> in2(r.readChildNode(e, Tag::kInput2, args));
    if (!in2) return nullptr;
    return new Blend2Node(in1.release(), in2.release(), weight, mode);
  }
};

// Reads like Blend2, with a required EventName, and demands that both inputs are clip players.
class Blend2MatchEventsReader : public INodeReader {
 public:
  const char* typeName() const override { return "Blend2MatchEvents"; }
  Node* read(pugi::xml_node element, NetworkReader& r, const ReadArguments& args) override {
    const ElementTable& t = r.elements();
    const std::uint32_t e = r.elementOf(element);
    Accessor<float> weight(0.0f);
    std::uint32_t mode = kBlend;
    if (!r.context().readFloatParameter(e, "BlendWeight", weight, r.parameters()->floats())) return nullptr;
    if (!readBlendMode(e, r, mode)) return nullptr;
    const char* event = nullptr;
    if (!r.context().readTextOnce(e, "EventName", r.parameters()->strings(), event)) return nullptr;
    std::unique_ptr<Node> in1(r.readChildNode(e, Tag::kInput1, args));
    if (!in1) return nullptr;
    std::unique_ptr<Node> in2(r.readChildNode(e, Tag::kInput2, args));
    if (!in2) return nullptr;
    // The inputs are cast to AnimationNode without a runtime check below, so this test of the type
    // text has to come first. The link is followed because the type is read from the element it
    // names.
    for (Tag input : {Tag::kInput1, Tag::kInput2}) {
      // Both inputs were built, so each holds a "blend_node".
      std::uint32_t inner = r.followLink(t.child(t.child(e, input), Tag::kBlendNode));
      if (!same(t.value(inner, Key::kType), "animation")) return nullptr;
    }
    Node* node = Blend2MatchEventsNode::create(static_cast<AnimationNode*>(in1.get()),
                                               static_cast<AnimationNode*>(in2.get()), weight, event, mode);
    // The inputs are released only after create has succeeded; on null they are still owned here
    // and are freed on return.
    if (!node) return nullptr;
    in1.release();
    in2.release();
    return node;
  }
};

// Builds a mask with one bit for each bone and channel of the pose. An exclude list starts with
// all bits set and clears the named ones; an include list starts empty and sets them.
class FilterReader : public INodeReader {
 public:
  const char* typeName() const override { return "Filter"; }
  Node* read(pugi::xml_node e, NetworkReader& r, const ReadArguments& args) override {
    pugi::xml_node list;
    bool exclude = true;
    // The first list found wins, in the order "filterout", "exclude", "include"; the others are
    // then ignored. The first two mean the same.
    if (!(list = e.child("filterout")) && !(list = e.child("exclude"))) {
      list = e.child("include");
      exclude = false;
    }
    if (!list) return nullptr;
    auto mask = std::make_unique<FilterData>(args.boneCount + args.channelCount);
    if (exclude) mask->setAll(true);
    std::string text = list.text().get();
    std::size_t at = 0;
    // Splits the text at white space. For " hip  spine" the first pass finds 1 to 4 and gives
    // "hip"; the second starts at 6, finds no further space, takes the rest as "spine" and moves
    // to the end, which stops the loop.
    while (at < text.size()) {
      at = text.find_first_not_of(" \t\r\n\v\f", at);
      if (at == std::string::npos) break;
      std::size_t end = text.find_first_of(" \t\r\n\v\f", at);
      std::string name = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
      at = end == std::string::npos ? text.size() : end;
      std::int64_t bit = bitOf(name.c_str(), args);
      // A name that is neither bone nor channel, or that the mapping leaves out, gives -1 and is
      // skipped without failing the read.
      if (bit >= 0) mask->set(static_cast<std::uint32_t>(bit), !exclude);
    }
    // The input is read last; if it fails, the mask is freed by its unique_ptr.
    Node* input = r.readChildNode(e, "input1", args);
    if (!input) return nullptr;
    return new FilterNode(input, mask.release());
  }

 private:
  // The pose position of a bone or channel name, or -1.
  static std::int64_t bitOf(const char* name, const ReadArguments& args) {
    if (!args.clips) return -1;
    const NodeMapping* m = args.mapping;
    // Bones are tried before channels, so a name found in both tables means the bone.
    if (args.clips->boneNames) {
      std::int32_t i = args.clips->boneNames->find(name);
      if (i >= 0) {
        // Without a mapping the pose follows the clip set's order and the index is the position.
        // With one, table[p] holds the clip set's index for position p, so it is searched
        // backwards: in a table of 2, 0, 1 the bone with index 0 sits at position 1.
        if (!m) return i;
        for (std::uint32_t p = 0; p < m->boneCount; ++p)
          if (m->table[p] == i) return p;
        // A known bone that the mapping omits ends the search; it is not looked up again as a
        // channel.
        return -1;
      }
    }
    if (args.clips->channelNames) {
      std::int32_t j = args.clips->channelNames->find(name);
      if (j >= 0) {
        // Channels lie after the bones: with 30 bones, channel 2 is bit 32.
        if (!m) return std::int64_t{args.boneCount} + j;
        // The channel rows of the table follow its bone rows, but their values are channel indexes
        // that count from 0, so they are compared with j directly.
        for (std::uint32_t p = m->boneCount; p < m->boneCount + m->channelCount; ++p)
          if (m->table[p] == j) return p;
      }
    }
    return -1;
  }
};

// Needs a FrameTime and a known clip. Unlike the clip player it does not look at an optional mark,
// so a missing clip fails.
class SingleFrameReader : public INodeReader {
 public:
  const char* typeName() const override { return "SingleFrame"; }
  Node* read(pugi::xml_node element, NetworkReader& r, const ReadArguments& args) override {
    const ElementTable& t = r.elements();
    const std::uint32_t e = r.elementOf(element);
    Accessor<float> frame(0.0f);
    if (!r.context().readFloatParameter(e, "FrameTime", frame, r.parameters()->floats())) return nullptr;
    const std::uint32_t source = t.child(e, Tag::kSource);
    if (source == kNone) return nullptr;
    const Clip* clip = findClip(args, t.value(source, Key::kName));
    if (!clip) return nullptr;
    return new SingleFrameNode(clip, args.mapping, frame);
  }
};

// Builds a node that plays no clip but carries one event, named by its id, over the whole range 0
// to 1.
class NullReader : public INodeReader {
 public:
  const char* typeName() const override { return "null"; }
  Node* read(pugi::xml_node e, NetworkReader&, const ReadArguments&) override {
    // A missing attribute reads as "", so a missing and an empty id fail alike.
    const char* id = e.attribute("id").value();
    if (!id[0]) return nullptr;
    TimeSeg whole{0, 1};
    const EventList::Entry event{id, &whole, 1};
    auto* node = new NullNode(id);
    node->setEventList(EventList::create(&event, 1));
    return node;
  }
};

// Builds a container from any number of "blend_node" children up to kMaxRandomEntries, each of
// which must state its probability.
class RandomContainerReader : public INodeReader {
 public:
  const char* typeName() const override { return "RandomContainer"; }
  Node* read(pugi::xml_node element, NetworkReader& r, const ReadArguments& args) override {
    const ElementTable& t = r.elements();
    const std::uint32_t e = r.elementOf(element);
    std::vector<RandomContainerNode::Entry> entries;
    // The entries hold plain pointers, so each failure path goes through this to delete the nodes
    // built so far. It returns null so that a caller can free and fail in one statement.
    auto release = [&] {
      for (auto& entry : entries) delete entry.node;
      return nullptr;
    };
    for (std::uint32_t c = t.child(e, Tag::kBlendNode); c != kNone; c = t.next(c, Tag::kBlendNode)) {
      Node* node = r.readNode(c, args);
      if (!node) return release();
      // The node just built is not in entries yet and must be deleted separately. A child beyond
      // the limit of 128 fails the whole container; it is not dropped.
      if (!t.find(c, Key::kProbability) || entries.size() >= NetworkReader::kMaxRandomEntries) {
        delete node;
        return release();
      }
      entries.push_back({node, r.readFloatAttribute(c, Key::kProbability)});
    }
    return new RandomContainerNode(entries.data(), static_cast<std::uint32_t>(entries.size()));
  }
};

// The states, groups and transitions of one "StateMachine" element. Names
// are the document's texts; the tables are flat arrays, each name looked up
// in a hash index, so a machine costs a handful of allocations however many
// states, groups and transitions it has.
class MachineBuild {
 public:
  MachineBuild(std::uint32_t element, NetworkReader& reader, const ReadArguments& args)
      : t_(reader.elements()), element_(element), reader_(reader), args_(args) {}

  // The steps depend on each other. gatherStates sorts the references that propagate walks,
  // indexGroups gives propagate the enclosing groups, and readState needs the auto transitions
  // indexed. States are built in name order.
  bool run(StateMachineNode& machine) {
    reserve();
    if (!collect(element_, kNoGroup) || !gatherStates()) return false;
    indexGroups();
    propagate();
    indexAutoTransitions();
    for (std::uint32_t i = 0; i < states_.size(); ++i) {
      StateEntry& entry = states_[i];
      // A name that appears only in links has no element to build from, so the machine fails.
      if (entry.definition == kNone) return false;
      std::uint32_t pushed = 0;
      for (std::uint32_t g : membersOf(entry)) {
        // This may append to groupEvents_ and move its storage, so data() is taken only
        // afterwards, in the next statement.
        const Range events = groupEvents(g);
        pushed += reader_.pushEventDeclarations(groupEvents_.data() + events.first, events.count);
      }
      State* s = readState(machine, entry.definition, i);
      // Popped before the result is tested, so the declaration stack is restored on failure too.
      reader_.popEventDeclarations(pushed);
      if (!s) return false;
      entry.state = s;
    }
    // Has to wait for the loop above, because it copies the State pointers that the loop fills in.
    gatherGroupStates();
    return addTransitions();
  }

 private:
  static constexpr std::uint32_t kNoGroup = kNone;

  struct Range {
    std::uint32_t first = 0, count = 0;
  };
  // One "state" element as collected, with the group whose element holds it.
  struct StateRef {
    std::string_view name;
    std::uint64_t prefix;   // the first eight bytes, for ordering at one compare
    std::uint32_t element;  // kNone for a reference by link
    std::uint32_t group;
  };
  // One distinct state name. The ranges point into shared flat arrays, so an entry owns no memory
  // of its own.
  struct StateEntry {
    std::string_view name;
    std::uint32_t definition = kNone;
    Range refs;     // its "state" elements in refs_, in document order
    Range members;  // its groups in members_, in name order
    Range autos;    // its auto transitions in autos_, in document order
    State* state = nullptr;
  };
  // One distinct group name. Several "state group" elements may share it, and a group may stand
  // inside several others, hence the ranges.
  struct GroupEntry {
    std::string_view name;
    Range definitions;  // in groupLinks_, in document order
    Range enclosing;    // in groupLinks_, in document order
    Range states;       // in groupStates_, in state order
    Range events;       // in groupEvents_, read on first use
    // Tells a group already read that has no events from one not read yet, as both have a count of
    // 0.
    bool eventsRead = false;
  };
  // A (group, value) pair as collected: a definition element or an enclosing group.
  struct Link {
    std::uint32_t group;
    std::uint32_t value;
  };

  // The tables sized once from a count of the machine's elements: grown one
  // push at a time, they were most of a machine's blocks.
  void reserve() {
    std::uint32_t states = 0, groups = 0, transitions = 0;
    count(element_, states, groups);
    for (std::uint32_t t = t_.child(element_, Tag::kTransition); t != kNone; t = t_.next(t, Tag::kTransition))
      ++transitions;
    // The count of elements is an upper bound for states_, since links and repeated names share an
    // entry. For members_ it is only a first size: a state inside two nested groups takes two
    // places there.
    refs_.reserve(states);
    states_.reserve(states);
    members_.reserve(states);
    groups_.reserve(groups);
    definitions_.reserve(groups);
    enclosing_.reserve(groups);
    groupEvents_.reserve(groups);
    autoLinks_.reserve(transitions);
    groupIndex_.reset(groups);
  }
  // Descends into nested groups just as collect does, so the totals match what collect will push.
  void count(std::uint32_t parent, std::uint32_t& states, std::uint32_t& groups) const {
    for (std::uint32_t s = t_.child(parent, Tag::kState); s != kNone; s = t_.next(s, Tag::kState)) ++states;
    for (std::uint32_t g = t_.child(parent, Tag::kStateGroup); g != kNone; g = t_.next(g, Tag::kStateGroup)) {
      ++groups;
      count(g, states, groups);
    }
  }

  // The first byte goes to the top, so comparing two numbers orders names byte by byte. Short
  // names are padded with zeros: "ab" gives 0x6162000000000000, which sorts before "abc" with
  // 0x6162630000000000. The cast to unsigned char keeps bytes from 0x80 up from being
  // sign-extended.
  static std::uint64_t prefixOf(std::string_view name) {
    std::uint64_t p = 0;
    for (std::size_t i = 0; i < 8; ++i) p = (p << 8) | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
    return p;
  }

  std::span<const std::uint32_t> membersOf(const StateEntry& e) const {
    return {members_.data() + e.members.first, e.members.count};
  }
  std::span<const std::uint32_t> linksOf(Range r) const { return {groupLinks_.data() + r.first, r.count}; }

  // Reads the events of all the group's definitions on first use and joins them into one range, so
  // a group with many states is parsed once. The range stays right as groupEvents_ grows because
  // it holds indexes, not pointers.
  Range groupEvents(std::uint32_t g) {
    GroupEntry& group = groups_[g];
    if (!group.eventsRead) {
      group.events.first = static_cast<std::uint32_t>(groupEvents_.size());
      for (std::uint32_t def : linksOf(group.definitions)) reader_.readEventDeclarations(def, groupEvents_);
      group.events.count = static_cast<std::uint32_t>(groupEvents_.size()) - group.events.first;
      group.eventsRead = true;
    }
    return group.events;
  }

  std::uint32_t groupOf(std::string_view name) {
    const auto next = static_cast<std::uint32_t>(groups_.size());
    // insert gives back the index already stored for a known name and next for a new one, so
    // equality means that the group needs an entry. Two elements with the same name thus become
    // two definitions of one group.
    std::uint32_t g = groupIndex_.insert(name, next);
    if (g == next) groups_.push_back(GroupEntry{name, {}, {}, {}, {}, false});
    return g;
  }

  // Walks the direct states, then each nested group in turn. False when a state has neither name
  // nor link text, or a group has no name.
  bool collect(std::uint32_t parent, std::uint32_t group) {
    for (std::uint32_t s = t_.child(parent, Tag::kState); s != kNone; s = t_.next(s, Tag::kState)) {
      const char* name = t_.find(s, Key::kName);
      const char* link = t_.find(s, Key::kLink);
      const char* text = name ? name : link ? link : "";
      if (!text[0]) return false;
      // A link makes the element a mere reference: a state with link "run" inside group "move"
      // puts run into move without defining it. When both are present, the name decides which
      // state is meant.
      refs_.push_back({text, prefixOf(text), link ? kNone : s, group});
    }
    for (std::uint32_t g = t_.child(parent, Tag::kStateGroup); g != kNone; g = t_.next(g, Tag::kStateGroup)) {
      const char* name = t_.value(g, Key::kName);
      if (!name[0]) return false;
      std::uint32_t index = groupOf(name);
      definitions_.push_back({index, g});
      if (group != kNoGroup) enclosing_.push_back({index, group});
      if (!collect(g, index)) return false;
    }
    return true;
  }

  // Each group's definitions, then its enclosing groups, as ranges of
  // groupLinks_, in document order within a group.
  void indexGroups() {
    groupLinks_.resize(definitions_.size() + enclosing_.size());
    auto place = [this](const std::vector<Link>& links, Range GroupEntry::*range, std::uint32_t base) {
      // A counting sort in three passes: count per group, turn counts into start positions, then
      // place. Definitions of groups 0, 1, 0 give counts 2 and 1 and starts 0 and 2, and land in
      // slots 0, 2 and 1. The count is zeroed in between because it serves as the write position
      // while placing.
      for (const Link& l : links) ++(groups_[l.group].*range).count;
      for (GroupEntry& g : groups_) {
        (g.*range).first = base;
        base += (g.*range).count;
        (g.*range).count = 0;
      }
      for (const Link& l : links) {
        Range& r = groups_[l.group].*range;
        groupLinks_[r.first + r.count++] = l.value;
      }
    };
    place(definitions_, &GroupEntry::definitions, 0);
    place(enclosing_, &GroupEntry::enclosing, static_cast<std::uint32_t>(definitions_.size()));
  }

  // One entry a name, in name order; a name defined twice fails.
  bool gatherStates() {
    // The sort must be stable: it keeps equal names in document order, which the refs ranges
    // promise. The full names are compared only when the first eight bytes tie.
    std::stable_sort(refs_.begin(), refs_.end(), [](const StateRef& a, const StateRef& b) {
      return a.prefix != b.prefix ? a.prefix < b.prefix : a.name < b.name;
    });
    for (std::uint32_t i = 0; i < refs_.size(); ++i) {
      // Equal names are now neighbours, so comparing with the last entry is enough to find a new
      // name.
      if (states_.empty() || states_.back().name != refs_[i].name)
        states_.push_back({refs_[i].name, kNone, {i, 0}, {}, {}, nullptr});
      StateEntry& e = states_.back();
      ++e.refs.count;
      if (refs_[i].element != kNone) {
        if (e.definition != kNone) return false;
        e.definition = refs_[i].element;
      }
    }
    // The index stores positions in states_, so the order of states_ must not change after this
    // point.
    stateIndex_.reset(states_.size());
    for (std::uint32_t i = 0; i < states_.size(); ++i) stateIndex_.insert(states_[i].name, i);
    return true;
  }

  // Adds a group and, recursively, the groups around it. Groups are merged by name, so one may end
  // up enclosing itself, as with A in B and another B in A; the test for a group already present
  // ends such a cycle as well as removing duplicates.
  void addGroup(std::vector<std::uint32_t>& into, std::uint32_t g) {
    if (std::find(into.begin(), into.end(), g) != into.end()) return;
    into.push_back(g);
    for (std::uint32_t outer : linksOf(groups_[g].enclosing)) addGroup(into, outer);
  }

  // Each state's groups, direct or through enclosing groups, in group name order.
  void propagate() {
    std::vector<std::uint32_t> groups;
    for (StateEntry& entry : states_) {
      groups.clear();
      for (std::uint32_t r = entry.refs.first; r < entry.refs.first + entry.refs.count; ++r)
        if (refs_[r].group != kNoGroup) addGroup(groups, refs_[r].group);
      // This order is also the order in which run pushes the groups' events for a state.
      std::sort(groups.begin(), groups.end(),
                [this](std::uint32_t a, std::uint32_t b) { return groups_[a].name < groups_[b].name; });
      // The start is the size before the insert below, so the range covers exactly what is
      // appended.
      entry.members = {static_cast<std::uint32_t>(members_.size()), static_cast<std::uint32_t>(groups.size())};
      members_.insert(members_.end(), groups.begin(), groups.end());
    }
  }

  // Each group's states in the order they were built, which is name order.
  void gatherGroupStates() {
    // Counts, assigns starts and places as indexGroups does, with the count again reused as the
    // write position.
    for (const StateEntry& entry : states_)
      for (std::uint32_t g : membersOf(entry)) ++groups_[g].states.count;
    std::uint32_t base = 0;
    for (GroupEntry& g : groups_) {
      g.states.first = base;
      base += g.states.count;
      g.states.count = 0;
    }
    groupStates_.resize(base);
    for (const StateEntry& entry : states_) {
      for (std::uint32_t g : membersOf(entry)) {
        Range& r = groups_[g].states;
        groupStates_[r.first + r.count++] = entry.state;
      }
    }
  }

  // Builds one state while its groups' declarations are already on the stack. Its own go on top
  // and are popped on each path after the push. A state without a "blend_node" is allowed and gets
  // a null node.
  State* readState(StateMachineNode& machine, std::uint32_t def, std::uint32_t entry) {
    const char* name = t_.value(def, Key::kName);
    if (!name[0]) return nullptr;
    std::uint32_t own = reader_.pushEventDeclarations(def);
    Node* node = nullptr;
    if (std::uint32_t inner = t_.child(def, Tag::kBlendNode); inner != kNone) {
      // The auto events are on the stack only while the inner node is read, so its clip players
      // can take them but the state itself, which takes its events later, cannot.
      std::uint32_t autos = pushAutoEvents(states_[entry]);
      node = reader_.readNode(inner, args_);
      reader_.popEventDeclarations(autos);
      if (!node) {
        reader_.popEventDeclarations(own);
        return nullptr;
      }
    }
    // The state table holds each name once.
    const std::uint32_t events = reader_.takeEvents("state", 0, 1, nullptr);
    State* s = machine.appendState(name, node, reader_.takenEvents(), events);
    reader_.popEventDeclarations(own);
    return s;
  }

  // Each state would otherwise look through every transition of the machine:
  // the auto transitions by source state, each state's in document order.
  void indexAutoTransitions() {
    std::vector<Link>& found = autoLinks_;  // {state entry, transition}
    for (std::uint32_t t = t_.child(element_, Tag::kTransition); t != kNone; t = t_.next(t, Tag::kTransition)) {
      if (!reader_.isAutoTransition(t)) continue;
      std::uint32_t source = t_.child(t, Tag::kSource);
      // A missing source is looked up as "", which collect never lets in, so nothing is found.
      // Only state names are searched: a source that names just a group gives no entry here.
      std::uint32_t state = stateIndex_.find(source == kNone ? "" : t_.value(source, Key::kName));
      if (state != kNone) found.push_back({state, t});
    }
    // Groups the pairs by state with the same count and place passes as indexGroups, which keeps
    // document order within a state.
    for (const Link& l : found) ++states_[l.group].autos.count;
    std::uint32_t base = 0;
    for (StateEntry& s : states_) {
      s.autos.first = base;
      base += s.autos.count;
      s.autos.count = 0;
    }
    autos_.resize(base);
    for (const Link& l : found) {
      Range& r = states_[l.group].autos;
      autos_[r.first + r.count++] = l.value;
    }
  }

  // What NetworkReader::pushAutoEvents pushes for the state, from the index.
  std::uint32_t pushAutoEvents(const StateEntry& state) {
    for (std::uint32_t i = 0; i < state.autos.count; ++i) reader_.pushAutoEvent(autos_[state.autos.first + i]);
    return state.autos.count;
  }

  // The states a source or target name stands for: its group's, else its state.
  bool resolve(std::uint32_t end, std::span<State* const>& out) {
    const char* text = end == kNone ? "" : t_.value(end, Key::kName);
    if (!text[0]) return false;
    // A group first, else a state: the name is hashed, and measured, once for both.
    const detail::NameIndex::Probe name = detail::NameIndex::probeOf(text);
    std::uint32_t g = groupIndex_.find(name);
    // A group hides a state of the same name. A group without states still resolves, to an empty
    // span, and its transition then adds nothing.
    if (g != kNone) {
      out = {groupStates_.data() + groups_[g].states.first, groups_[g].states.count};
      return true;
    }
    std::uint32_t s = stateIndex_.find(name);
    if (s == kNone || !states_[s].state) return false;
    out = {&states_[s].state, 1};
    return true;
  }

  bool addTransitions() {
    for (std::uint32_t t = t_.child(element_, Tag::kTransition); t != kNone; t = t_.next(t, Tag::kTransition)) {
      std::span<State*const> from, to;
      // An end that is missing or names nothing known fails the whole machine.
      if (!resolve(t_.child(t, Tag::kSource), from) || !resolve(t_.child(t, Tag::kTarget), to)) return false;
      const char* event = t_.value(t, Key::kEvent);
      bool isAuto = readInt(t_.value(t, Key::kAutoTransition)) == 1;
      std::uint32_t c = t_.child(t, Tag::kCondition);
      const char* condition = c == kNone ? "" : t_.value(c, Key::kParam);
      Accessor<float> mix(0.0f);
      // The result is ignored on purpose: without a MixTime the value stays 0. It is read once
      // here, so the transition gets a plain number and does not follow a parameter later.
      reader_.context().readFloatParameter(t, "MixTime", mix, reader_.parameters()->floats());
      float mixTime = mix.value();
      // Every source is joined with every target: a group of 3 to a group of 2 makes 6
      // transitions. A state in both groups also gets one to itself.
      for (State* s : from)
        for (State* d : to)
          State::addTransition(s, event, d, nullptr, 0, mixTime, false, isAuto, condition[0] ? condition : nullptr);
    }
    return true;
  }

  // The table, reader and arguments are borrowed from the caller, so a build must not outlive the
  // read that made it.
  const ElementTable& t_;
  std::uint32_t element_;
  NetworkReader& reader_;
  const ReadArguments& args_;
  std::vector<StateRef> refs_;
  std::vector<StateEntry> states_;  // by name, byte-wise
  detail::NameIndex stateIndex_;
  std::vector<std::uint32_t> members_;
  std::vector<GroupEntry> groups_;
  detail::NameIndex groupIndex_;
  std::vector<Link> definitions_, enclosing_;
  std::vector<std::uint32_t> groupLinks_;
  std::vector<State*> groupStates_;
  NetworkReader::EventDeclarations groupEvents_;
  std::vector<std::uint32_t> autos_;
  // Used by indexAutoTransitions alone; a member so that reserve can size it with the other
  // tables.
  std::vector<Link> autoLinks_;
};

// Checks the element, lets MachineBuild fill a new machine and then sets the start state.
// InitState is required, as is at least one state or group directly beneath.
class StateMachineReader : public INodeReader {
 public:
  const char* typeName() const override { return "StateMachine"; }
  Node* read(pugi::xml_node element, NetworkReader& r, const ReadArguments& args) override {
    const ElementTable& t = r.elements();
    const std::uint32_t e = r.elementOf(element);
    const char* init = nullptr;
    if (!r.context().readTextOnce(e, "InitState", r.parameters()->strings(), init)) return nullptr;
    if (t.child(e, Tag::kState) == kNone && t.child(e, Tag::kStateGroup) == kNone) return nullptr;
    auto machine = std::make_unique<StateMachineNode>(args.recordCapacity, args.queueCapacity, args.eventCapacity);
    MachineBuild build(e, r, args);
    if (!build.run(*machine)) return nullptr;
    // The initial state can be checked only now that the states exist. A null text or a name the
    // machine refuses fails, and the unique_ptr frees the machine with its states.
    if (!init || !machine->setInitialState(init)) return nullptr;
    machine->reset();
    return machine.release();
  }
};

}  // namespace

// Creates one new reader for each type. The pointers are plain and belong to the caller;
// NetworkReader::registerReader takes over the ones it is given. A new reader class has to be
// added here to be handed out.
std::vector<INodeReader*> makeNodeReaders() {
  return {new AnimationReader, new Blend2Reader, new Blend2MatchEventsReader, new FilterReader,
          new SingleFrameReader, new StateMachineReader, new NullReader, new RandomContainerReader};
}

}  // namespace anim
