#pragma once

#include <bit>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

#include <pugixml.hpp>

// The named nodes of one network document as the reader looks at them: each
// once, in document order, with its children and the attributes the reader
// knows. pugixml finds a child or an attribute by comparing the name of each
// one before it, in a call per step; the reader asks the same few names of
// every element, so the names are matched once, in one walk.
namespace anim::detail {

inline constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// A node or attribute handle holds its object's address and nothing else:
// kept, tested and compared as that address, where each of pugixml's own
// operators would be a call into the library.
static_assert(sizeof(pugi::xml_node) == sizeof(void*) && std::is_trivially_copyable_v<pugi::xml_node>);
static_assert(sizeof(pugi::xml_attribute) == sizeof(void*) && std::is_trivially_copyable_v<pugi::xml_attribute>);
inline const void* addressOf(pugi::xml_node n) { return std::bit_cast<const void*>(n); }
inline const void* addressOf(pugi::xml_attribute a) { return std::bit_cast<const void*>(a); }
inline pugi::xml_node nodeAt(const void* address) { return std::bit_cast<pugi::xml_node>(address); }

// The element and attribute names the reader asks for; kOther is any other.
enum class Tag : std::uint8_t {
  kOther,
  kParam,
  kBlendNode,
  kEvent,
  kState,
  kStateGroup,
  kTransition,
  kSource,
  kTarget,
  kCondition,
  kInput1,
  kInput2,
  kFilterout,
  kExclude,
  kInclude,
};
enum class Key : std::uint8_t {
  kOther,
  kName,
  kType,
  kValue,
  kId,
  kLink,
  kProbability,
  kStart,
  kEnd,
  kRelative,
  kNodes,
  kEvent,
  kAutoTransition,
  kRangeFrom,
  kRangeTo,
  kParam,
  kOptional,
};
// Each element keeps the tags of its children and the keys of its attributes as bits.
static_assert(static_cast<unsigned>(Tag::kInclude) < 16 && static_cast<unsigned>(Key::kOptional) < 32);

Tag tagOf(const char* name);
Key keyOf(const char* name);

class ElementTable {
 public:
  // Element 0 is the node given to build; the others are the nodes with a
  // name below it (elements, and processing instructions, which pugixml's lookups by name find alike), not the texts.
  void build(pugi::xml_node top);

  pugi::xml_node node(std::uint32_t e) const { return nodeAt(elements_[e].node); }
  const void* address(std::uint32_t e) const { return elements_[e].node; }
  Tag tag(std::uint32_t e) const { return elements_[e].tag; }
  // The first child, or the next sibling after c, with the tag; kNone.
  std::uint32_t child(std::uint32_t e, Tag tag) const {
    const Element& el = elements_[e];
    return el.tags & bit(tag) ? from(el.firstChild, tag) : kNone;
  }
  std::uint32_t next(std::uint32_t c, Tag tag) const { return from(elements_[c].next, tag); }
  // The same by any name, as pugixml's child(name).
  std::uint32_t child(std::uint32_t e, const char* name) const;
  // The value of the first attribute of that name: "" when absent, or null from find.
  const char* find(std::uint32_t e, Key key) const {
    const Element& el = elements_[e];
    if (!(el.keys & bit(key))) return nullptr;
    return values_[el.firstValue + static_cast<std::uint32_t>(std::popcount(el.keys & (bit(key) - 1)))];
  }
  const char* value(std::uint32_t e, Key key) const {
    const char* v = find(e, key);
    return v ? v : "";
  }
  // The element of a node of the table, or kNone.
  std::uint32_t indexOf(pugi::xml_node node) const;
  std::uint32_t size() const { return static_cast<std::uint32_t>(elements_.size()); }

 private:
  // Which tags its children have and which keys its attributes: most
  // questions of the readers are about a child or attribute that is not there.
  // The values of its known attributes, the first of each key, lie from
  // firstValue on in key order, a key's after those of the keys below it.
  struct Element {
    const void* node;
    std::uint32_t firstChild;
    std::uint32_t next;
    std::uint32_t firstValue;
    std::uint32_t keys;
    std::uint16_t tags;
    Tag tag;
  };
  static constexpr std::uint32_t bit(Key key) { return 1u << static_cast<unsigned>(key); }
  static constexpr std::uint16_t bit(Tag tag) { return static_cast<std::uint16_t>(1u << static_cast<unsigned>(tag)); }
  struct Open {
    std::uint32_t element;
    std::uint32_t lastChild;
  };
  std::uint32_t from(std::uint32_t c, Tag tag) const {
    while (c != kNone && elements_[c].tag != tag) c = elements_[c].next;
    return c;
  }
  std::uint32_t add(pugi::xml_node node, Tag tag);

  std::vector<Element> elements_;
  std::vector<const char*> values_;
  std::vector<Open> open_;
  // By node address, made on the first indexOf of a read.
  mutable std::vector<std::pair<const void*, std::uint32_t>> byNode_;
};

// Names to indices for one read: ids, state and group names. The names are views of texts that outlive the index.
class NameIndex {
 public:
  // A name as it is looked for: hashed, measured and its first eight letters
  // taken in one pass, for a name looked up in several indexes.
  struct Probe {
    std::string_view name;
    std::uint64_t head;
    std::uint32_t hash;
  };
  static Probe probeOf(std::string_view name);
  static Probe probeOf(const char* name);

  // Empty, with room for about count names before it grows.
  void reset(std::size_t count);
  // The index of the name, or kNone.
  std::uint32_t find(std::string_view name) const { return find(probeOf(name)); }
  std::uint32_t find(const char* name) const { return find(probeOf(name)); }
  std::uint32_t find(const Probe& probe) const;
  // The name's index; one it did not have becomes index.
  std::uint32_t insert(std::string_view name, std::uint32_t index);
  // The name's index becomes index.
  void assign(std::string_view name, std::uint32_t index);

 private:
  struct Slot {
    const char* name = nullptr;
    std::uint64_t head = 0;
    std::uint32_t length = 0;
    std::uint32_t hash = 0;
    std::uint32_t index = kNone;
  };
  static Slot slotFor(const Probe& p, std::uint32_t index);
  std::size_t slotOf(const Probe& p) const;
  void grow();

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

}  // namespace anim::detail
