/*
 * Flattens an XML document into arrays that can be searched by small tags and keys instead of by
 * text, and provides a hash index from names to numbers. The walk in build adds one element per
 * named node in document order, links siblings by index and keeps the recognised attribute values
 * of each element as one run in a shared array. Elements and values point into the parsed
 * document, and the name index into the callers' text, so that text must outlive them.
 */
#include "anim/reader/element_table.h"

#include <algorithm>
#include <cstring>

namespace anim::detail {

namespace {

// Inline, character by character: a call per candidate name cost more than the comparing.
template <std::size_t N>
bool is(const char* name, const char (&word)[N]) {
  // N counts the closing zero of the word, so a longer name does not match, and a shorter one
  // stops the loop at its own zero before anything past it is read.
  for (std::size_t i = 0; i < N; ++i)
    if (name[i] != word[i]) return false;
  return true;
}

// Names of a few letters, compared inline: memcmp's call cost more.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// The first letter picks the one or few names to compare with: names are
// matched for every element and attribute of a document, inline in the walk.
[[gnu::always_inline]] inline Tag matchTag(const char* name) {
  // An empty name has the closing zero as its first character and falls to the default.
  switch (name[0]) {
    case 'b':
      return is(name, "blend_node") ? Tag::kBlendNode : Tag::kOther;
    case 'c':
      return is(name, "condition") ? Tag::kCondition : Tag::kOther;
    case 'e':
      if (is(name, "event")) return Tag::kEvent;
      return is(name, "exclude") ? Tag::kExclude : Tag::kOther;
    case 'f':
      return is(name, "filterout") ? Tag::kFilterout : Tag::kOther;
    case 'i':
      if (is(name, "input1")) return Tag::kInput1;
      if (is(name, "input2")) return Tag::kInput2;
      return is(name, "include") ? Tag::kInclude : Tag::kOther;
    case 'p':
      return is(name, "param") ? Tag::kParam : Tag::kOther;
    case 's':
      if (is(name, "state")) return Tag::kState;
      if (is(name, "source")) return Tag::kSource;
      return is(name, "state_group") ? Tag::kStateGroup : Tag::kOther;
    case 't':
      if (is(name, "transition")) return Tag::kTransition;
      return is(name, "target") ? Tag::kTarget : Tag::kOther;
    default:
      return Tag::kOther;
  }
}

[[gnu::always_inline]] inline Key matchKey(const char* name) {
  switch (name[0]) {
    case 'a':
      return is(name, "auto_transition") ? Key::kAutoTransition : Key::kOther;
    case 'e':
      if (is(name, "event")) return Key::kEvent;
      return is(name, "end") ? Key::kEnd : Key::kOther;
    case 'i':
      return is(name, "id") ? Key::kId : Key::kOther;
    case 'l':
      return is(name, "link") ? Key::kLink : Key::kOther;
    case 'n':
      if (is(name, "name")) return Key::kName;
      return is(name, "nodes") ? Key::kNodes : Key::kOther;
    case 'o':
      return is(name, "optional") ? Key::kOptional : Key::kOther;
    case 'p':
      if (is(name, "param")) return Key::kParam;
      return is(name, "probability") ? Key::kProbability : Key::kOther;
    case 'r':
      if (is(name, "relative")) return Key::kRelative;
      if (is(name, "range_from")) return Key::kRangeFrom;
      return is(name, "range_to") ? Key::kRangeTo : Key::kOther;
    case 's':
      return is(name, "start") ? Key::kStart : Key::kOther;
    case 't':
      return is(name, "type") ? Key::kType : Key::kOther;
    case 'v':
      return is(name, "value") ? Key::kValue : Key::kOther;
    default:
      return Key::kOther;
  }
}

}  // namespace

Tag tagOf(const char* name) { return matchTag(name); }
Key keyOf(const char* name) { return matchKey(name); }

// Appends the element and its attribute values. The values lie in key order, so the place of a key
// in the run is the number of lower bits set in keys.
[[gnu::always_inline]] inline std::uint32_t ElementTable::add(pugi::xml_node node, Tag tag) {
  const auto e = static_cast<std::uint32_t>(elements_.size());
  const auto first = static_cast<std::uint32_t>(values_.size());
  std::uint32_t keys = 0;
  for (pugi::xml_attribute a = node.first_attribute(); addressOf(a); a = a.next_attribute()) {
    const Key key = matchKey(a.name());
    // Only the first of a key is ever asked for.
    if (key == Key::kOther || (keys & bit(key))) continue;
    const auto count = static_cast<std::size_t>(std::popcount(keys));
    // With two keys stored, one lower and one higher than the new key, count is 2 and below is 1:
    // the higher value moves from place 1 to 2 and the new one takes place 1.
    const auto below = static_cast<std::size_t>(std::popcount(keys & (bit(key) - 1)));
    const char* value = a.value();
    // The push may move the array, so run is taken only afterwards.
    values_.push_back(value);
    // Mostly they come in key order already.
    const char** run = values_.data() + first;
    for (std::size_t i = count; i > below; --i) run[i] = run[i - 1];
    run[below] = value;
    keys |= bit(key);
  }
  // Elements are named by index throughout, because this append may move those already stored.
  Element& el = elements_.emplace_back();
  el.node = addressOf(node);
  el.firstChild = kNone;
  el.next = kNone;
  el.firstValue = first;
  el.keys = keys;
  el.tags = 0;
  el.tag = tag;
  return e;
}

// Replaces the previous contents. open_ holds the path from top to the current parent, each entry
// with the last child linked so far.
void ElementTable::build(pugi::xml_node top) {
  elements_.clear();
  values_.clear();
  byNode_.clear();
  open_.clear();
  open_.push_back({add(top, Tag::kOther), kNone});
  pugi::xml_node at = top.first_child();
  // Depth first without recursion: a document may nest deeper than the stack.
  for (;;) {
    // A null node means the siblings have run out. The walk then resumes at the parent's next
    // sibling, or ends when only top is open, so siblings of top are never visited.
    if (!addressOf(at)) {
      if (open_.size() == 1) return;
      // Read before the pop, since the entry being closed names the parent.
      at = nodeAt(elements_[open_.back().element].node).next_sibling();
      open_.pop_back();
      continue;
    }
    // Texts have no name.
    const char* name = at.name();
    if (!name[0]) {
      at = at.next_sibling();
      continue;
    }
    std::uint32_t e = add(at, matchTag(name));
    Open& parent = open_.back();
    // Gathers the tags of the direct children in one word, deeper ones not included.
    elements_[parent.element].tags |= bit(elements_[e].tag);
    if (parent.lastChild == kNone)
      elements_[parent.element].firstChild = e;
    else
      elements_[parent.lastChild].next = e;
    // Must be set before the push below, which may move open_ and leave parent dangling.
    parent.lastChild = e;
    if (pugi::xml_node first = at.first_child(); addressOf(first)) {
      open_.push_back({e, kNone});
      at = first;
    } else {
      at = at.next_sibling();
    }
  }
}

// A known name is found by its tag alone. Unknown names share kOther, so those children are told
// apart by their text.
std::uint32_t ElementTable::child(std::uint32_t e, const char* name) const {
  Tag tag = tagOf(name);
  if (tag != Tag::kOther) return child(e, tag);
  for (std::uint32_t c = child(e, Tag::kOther); c != kNone; c = next(c, Tag::kOther))
    if (std::strcmp(node(c).name(), name) == 0) return c;
  return kNone;
}

std::uint32_t ElementTable::indexOf(pugi::xml_node node) const {
  const void* key = addressOf(node);
  if (!key) return kNone;
  // The sorted table is made at the first request and kept until build clears it, so documents
  // that never ask pay nothing for it.
  if (byNode_.empty()) {
    byNode_.reserve(elements_.size());
    for (std::uint32_t e = 0; e < elements_.size(); ++e) byNode_.emplace_back(elements_[e].node, e);
    std::sort(byNode_.begin(), byNode_.end());
  }
  // Pairs sort by address and then index, so index 0 lands on the first entry with this address.
  auto at = std::lower_bound(byNode_.begin(), byNode_.end(), std::pair<const void*, std::uint32_t>(key, 0));
  return at != byNode_.end() && at->first == key ? at->second : kNone;
}

namespace {

constexpr std::uint32_t kHashStart = 2166136261u;
// The xor comes before the multiplication, as in FNV-1a. Stored hashes are compared directly, so
// both forms of probeOf must use this same step.
inline std::uint32_t hashStep(std::uint32_t h, char c) { return (h ^ static_cast<unsigned char>(c)) * 16777619u; }
inline std::uint64_t headStep(std::uint64_t head, std::size_t i, char c) {
  // The first character takes the lowest byte: "ab" gives 0x6261. Later characters are left out,
  // as a shift by 64 or more is undefined.
  return i < 8 ? head | std::uint64_t{static_cast<unsigned char>(c)} << (8 * i) : head;
}

}  // namespace

NameIndex::Probe NameIndex::probeOf(std::string_view name) {
  Probe p{name, 0, kHashStart};
  for (std::size_t i = 0; i < name.size(); ++i) {
    p.hash = hashStep(p.hash, name[i]);
    p.head = headStep(p.head, i, name[i]);
  }
  return p;
}

// Finds the length in the same pass as the hash, and yields the same probe as the other form does
// for equal text.
NameIndex::Probe NameIndex::probeOf(const char* name) {
  Probe p{{}, 0, kHashStart};
  std::size_t i = 0;
  for (; name[i]; ++i) {
    p.hash = hashStep(p.hash, name[i]);
    p.head = headStep(p.head, i, name[i]);
  }
  p.name = std::string_view(name, i);
  return p;
}

void NameIndex::reset(std::size_t count) {
  // The size stays a power of two, which the masking needs, and at least twice the count: 20 names
  // get 64 slots.
  std::size_t size = 16;
  while (size < 2 * count) size *= 2;
  slots_.assign(size, Slot{});
  count_ = 0;
}

// The hash, the length and the first eight letters decide most names
// without reading the text, which lies elsewhere in the document.
std::size_t NameIndex::slotOf(const Probe& p) const {
  // Needs a table that is not empty, as size 0 would wrap the mask; find tests for that and the
  // inserting methods grow first.
  const std::size_t mask = slots_.size() - 1;
  std::size_t s = p.hash & mask;
  for (;; s = (s + 1) & mask) {
    const Slot& slot = slots_[s];
    // An empty slot ends the probe and is where the name would go. The table is kept at most half
    // full, so one is always met.
    if (slot.index == kNone) return s;
    if (slot.hash != p.hash || slot.length != p.name.size() || slot.head != p.head) continue;
    // Up to eight letters are held whole in head, so equal heads and lengths settle it; longer
    // names compare only the remainder.
    if (p.name.size() <= 8 || sameName(std::string_view(slot.name + 8, slot.length - 8), p.name.substr(8))) return s;
  }
}

std::uint32_t NameIndex::find(const Probe& p) const {
  if (slots_.empty()) return kNone;
  return slots_[slotOf(p)].index;
}

// The first index given to a name stays. The return value is the stored index, so a result other
// than the one passed in reveals a duplicate.
std::uint32_t NameIndex::insert(std::string_view name, std::uint32_t index) {
  // Growing comes before the slot is looked up, because it moves every slot. A table of 16 grows
  // ahead of the ninth name.
  if (2 * (count_ + 1) > slots_.size()) grow();
  const Probe p = probeOf(name);
  Slot& s = slots_[slotOf(p)];
  if (s.index == kNone) {
    s = slotFor(p, index);
    ++count_;
  }
  return s.index;
}

// Unlike insert, the latest index wins, and the slot then points at the latest text too.
void NameIndex::assign(std::string_view name, std::uint32_t index) {
  if (2 * (count_ + 1) > slots_.size()) grow();
  const Probe p = probeOf(name);
  Slot& s = slots_[slotOf(p)];
  if (s.index == kNone) ++count_;
  s = slotFor(p, index);
}

NameIndex::Slot NameIndex::slotFor(const Probe& p, std::uint32_t index) {
  // Keeps a pointer to the text, not a copy. An index of kNone would make the slot look empty.
  return {p.name.data(), p.head, static_cast<std::uint32_t>(p.name.size()), p.hash, index};
}

void NameIndex::grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  slots_.assign(old.empty() ? 16 : 2 * old.size(), Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.index == kNone) continue;
    // The stored hash is reused and no text is compared: the names are already distinct, so the
    // first empty slot will do.
    std::size_t at = s.hash & mask;
    while (slots_[at].index != kNone) at = (at + 1) & mask;
    slots_[at] = s;
  }
}

}  // namespace anim::detail
