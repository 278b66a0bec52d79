#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "datacompile/image/image_format.h"
#include "datacompile/rtti/rtti_record.h"
#include "datacompile/type/describe.h"

// The checks an image passes before the relocator changes a byte of it,
// generated from each type's field list: every stored pointer lands inside
// the image with room for what it points at, typed pointers land on objects
// of their type, strings end inside their block, run-time slots are empty.
namespace datacompile {

// Where the relocator keeps one block of the image it works on.
struct BlockInfo {
  std::uint64_t start = 0;  // offset from the image start
  RttiRecord* record = nullptr;  // null for raw data and unknown types
  std::uint32_t size = 0;
};

template <typename T>
RttiRecord* recordOf();

// What filled an image's kept fields before relocation (a data-file loader's
// handles): asked about each kept field before a byte changes, then whether
// every field it filled was one of them.
class KeptFields {
 public:
  virtual bool accept(const std::byte* field) = 0;
  virtual bool complete() = 0;

 protected:
  ~KeptFields() = default;
};

namespace detail {

class CheckContext {
 public:
  CheckContext(const std::byte* image, std::uint64_t dataStart, std::uint64_t length, const BlockInfo* blocks,
               std::uint32_t blockCount, KeptFields* kept = nullptr)
      : image_(image), dataStart_(dataStart), length_(length), blocks_(blocks), blockCount_(blockCount), kept_(kept) {}

  bool fail(const char* why, const void* at);
  const char* problem() const { return problem_; }
  std::uint64_t problemOffset() const { return problemAt_; }

  // Checks a stored pointer to `count` objects of `size` bytes and alignment;
  // stores the target's offset. False (with the reason) when it is refused.
  bool target(const std::byte* field, std::uint64_t count, std::size_t size, std::size_t alignment, bool counted,
              std::uint64_t* at);
  bool typedTarget(const std::byte* field, std::uint64_t at, std::uint64_t count, const RttiRecord* wanted);
  bool stringTarget(const std::byte* field, std::uint64_t at, std::size_t charSize);
  bool rawTarget(const std::byte* field, std::uint64_t at, std::uint64_t bytes);
  // A stored pointer of anyObject(): null, the start of an object in a block
  // of its type, or a terminated string of raw data.
  bool objectTarget(const std::byte* field);
  const BlockInfo* blockAt(std::uint64_t offset) const;
  // A kept field: as its filler says, when there is one.
  bool keptField(const std::byte* field) {
    return !kept_ || kept_->accept(field) || fail("a kept field that its loader did not fill", field);
  }

 private:
  const std::byte* image_;
  std::uint64_t dataStart_;
  std::uint64_t length_;
  const BlockInfo* blocks_;
  std::uint32_t blockCount_;
  KeptFields* kept_;
  const char* problem_ = nullptr;
  std::uint64_t problemAt_ = 0;
};

// Field nodes the member chains of not yet built types will take.
struct ChainBudget {
  std::uint32_t epoch = 0;
  std::uint64_t nodes = 0;
};

// What the relocator calls on a type, through its record.
struct TypeChecks {
  bool (*checkObject)(CheckContext& context, const std::byte* object);
  // The second round, once every object passed checkObject: what an object
  // reaches through its pointers. hasLinkChecks says whether T or a base or
  // member of it has any.
  bool (*checkLinks)(const std::byte* object);
  bool (*hasLinkChecks)();
  // Whether a base or member of type rttiDef lies at offset inside an object.
  bool (*holdsAt)(std::uint64_t offset, std::uint32_t rttiDef);
  void (*countChainNodes)(ChainBudget& budget);
  // Entries of the temporary table one object takes, itself included.
  std::uint64_t (*entries)();
  bool abstract;
};

template <typename T>
bool checkObject(CheckContext& context, const std::byte* object);

template <typename U>
bool checkPointer(CheckContext& c, const std::byte* field, std::uint64_t count, bool counted) {
  std::uint64_t at = 0;
  if (!c.target(field, count, sizeof(U), alignof(U), counted, &at)) return false;
  if (at == 0 || count == 0) return true;  // null, or nothing to read
  if constexpr (CompiledType<U> || std::is_pointer_v<U>) {
    return c.typedTarget(field, at, count, recordOf<U>());
  } else if constexpr (std::is_same_v<U, char> || std::is_same_v<U, char16_t>) {
    return counted || c.stringTarget(field, at, sizeof(U));
  } else if constexpr (requires { FieldTraitsCheck<U>::kRawDataOnly; }) {
    static_assert(FieldTraitsCheck<U>::kRawDataOnly);
    return c.rawTarget(field, at, count * sizeof(U));
  } else {
    return true;
  }
}

template <typename T>
struct ObjectCheck : NoHooks {
  ObjectCheck(CheckContext& c, const std::byte* o) : c(c), o(o) {}

  template <typename B>
  void base(std::size_t at) {
    ok = ok && checkObject<B>(c, o + at);
  }
  template <typename M>
  void member(std::size_t at) {
    ok = ok && checkObject<M>(c, o + at);
  }
  template <typename U>
  void pointer(std::size_t at) {
    ok = ok && checkPointer<U>(c, o + at, 1, false);
  }
  template <typename U, typename N>
  void counted(std::size_t itemsAt, std::size_t countAt, std::size_t roomAt) {
    if (!ok) return;
    N n, room;
    std::memcpy(&n, o + countAt, sizeof n);
    std::memcpy(&room, o + roomAt, sizeof room);
    if constexpr (std::is_signed_v<N>) {
      if (n < 0) {
        ok = c.fail("a negative count", o + countAt);
        return;
      }
    }
    if (n > room) {
      ok = c.fail("a count above its room", o + countAt);
      return;
    }
    ok = checkPointer<U>(c, o + itemsAt, static_cast<std::uint64_t>(room), true);
  }
  void object(std::size_t at) { ok = ok && c.objectTarget(o + at); }
  void kept(std::size_t at) { ok = ok && c.keptField(o + at); }
  void runtime(std::size_t at) {
    static constexpr std::byte kEmpty[sizeof(void*)]{};
    if (ok && std::memcmp(o + at, kEmpty, sizeof kEmpty) != 0) ok = c.fail("a run-time slot that is not empty", o + at);
  }

  CheckContext& c;
  const std::byte* o;
  bool ok = true;
};

template <typename T>
bool checkObject(CheckContext& c, const std::byte* object) {
  if constexpr (std::is_pointer_v<T>) {
    return checkPointer<std::remove_cv_t<std::remove_pointer_t<T>>>(c, object, 1, false);
  } else {
    ObjectCheck<T> check(c, object);
    walkFields<T>(check);
    if (!check.ok) return false;
    using D = DescriptionOf<T>;
    if constexpr (requires(const T& t) { D::check(t); }) {
      static_assert(!std::is_polymorphic_v<T>, "check() reads objects before relocation: only for types without a virtual table");
      if (!D::check(*reinterpret_cast<const T*>(object))) return c.fail("an object whose fields disagree", object);
    }
    return true;
  }
}

template <typename T>
bool checkLinks(const std::byte* object);

struct LinkCheck : NoHooks {
  explicit LinkCheck(const std::byte* o) : o(o) {}
  template <typename B> void base(std::size_t at) { ok = ok && checkLinks<B>(o + at); }
  template <typename M> void member(std::size_t at) { ok = ok && checkLinks<M>(o + at); }
  const std::byte* o;
  bool ok = true;
};

template <typename T>
concept HasLinkCheck = requires(const T& t) { DescriptionOf<T>::checkLinks(t); };

template <typename T>
bool checkLinks(const std::byte* object) {
  if constexpr (std::is_pointer_v<T>) {
    return true;
  } else {
    LinkCheck check(object);
    walkFields<T>(check);
    if (!check.ok) return false;
    if constexpr (HasLinkCheck<T>) {
      static_assert(!std::is_polymorphic_v<T>, "checkLinks() reads objects before relocation: only for types without a virtual table");
      return DescriptionOf<T>::checkLinks(*reinterpret_cast<const T*>(object));
    }
    return true;
  }
}

template <typename T>
bool hasLinkChecks();

struct LinkCheckProbe : NoHooks {
  template <typename B> void base(std::size_t) { found = found || hasLinkChecks<B>(); }
  template <typename M> void member(std::size_t) { found = found || hasLinkChecks<M>(); }
  bool found = false;
};

template <typename T>
bool hasLinkChecks() {
  if constexpr (std::is_pointer_v<T>) {
    return false;
  } else {
    static const bool found = [] {
      LinkCheckProbe probe;
      walkFields<T>(probe);
      return probe.found || HasLinkCheck<T>;
    }();
    return found;
  }
}

template <typename T>
bool holdsAt(std::uint64_t offset, std::uint32_t rttiDef);

struct HoldsAt : NoHooks {
  HoldsAt(std::uint64_t offset, std::uint32_t rttiDef) : offset(offset), rttiDef(rttiDef) {}

  template <typename M>
  void sub(std::size_t at) {
    if (found || offset < at || offset >= at + sizeof(M)) return;
    found = (offset == at && rttiDefOf<M>() == rttiDef) || holdsAt<M>(offset - at, rttiDef);
  }
  template <typename B> void base(std::size_t at) { sub<B>(at); }
  template <typename M> void member(std::size_t at) { sub<M>(at); }
  template <typename U> void pointer(std::size_t at) { found = found || (offset == at && rttiDefOf<U*>() == rttiDef); }
  template <typename U, typename N> void counted(std::size_t at, std::size_t, std::size_t) { pointer<U>(at); }

  std::uint64_t offset;
  std::uint32_t rttiDef;
  bool found = false;
};

template <typename T>
bool holdsAt(std::uint64_t offset, std::uint32_t rttiDef) {
  if constexpr (std::is_pointer_v<T>) {
    return false;
  } else {
    HoldsAt holds(offset, rttiDef);
    walkFields<T>(holds);
    return holds.found;
  }
}

struct EntryCount : NoHooks {
  template <typename B> void base(std::size_t);
  template <typename M> void member(std::size_t);
  std::uint64_t n = 0;
};

template <typename T>
std::uint64_t entriesOf() {
  if constexpr (std::is_pointer_v<T>) {
    return 1;
  } else {
    static const std::uint64_t n = [] {
      EntryCount count;
      walkFields<T>(count);
      return 1 + count.n;
    }();
    return n;
  }
}

template <typename B> void EntryCount::base(std::size_t) { n += entriesOf<B>(); }
template <typename M> void EntryCount::member(std::size_t) { n += entriesOf<M>(); }

template <typename T>
void countChainNodes(ChainBudget& budget);

struct ChainCount : NoHooks {
  explicit ChainCount(ChainBudget& budget) : budget(budget) {}
  template <typename B> void base(std::size_t) { ++direct, countChainNodes<B>(budget); }
  template <typename M> void member(std::size_t) { ++direct, countChainNodes<M>(budget); }
  ChainBudget& budget;
  std::uint64_t direct = 0;
};

template <typename T>
void countChainNodes(ChainBudget& budget) {
  if constexpr (!std::is_pointer_v<T>) {
    RttiRecord* r = recordOf<T>();
    if (r && (r->chainBuilt() || r->mark == budget.epoch)) return;
    if (r) r->mark = budget.epoch;
    ChainCount count(budget);
    walkFields<T>(count);
    if (r) budget.nodes += count.direct;
  }
}

template <typename T>
inline constexpr TypeChecks kTypeChecks{&checkObject<T>, &checkLinks<T>, &hasLinkChecks<T>, &holdsAt<T>,
                                        &countChainNodes<T>, &entriesOf<T>, std::is_abstract_v<T>};

}  // namespace detail

// For a type's checkLinks(), which runs before relocation once every stored
// pointer of the image has passed its checks: where a stored pointer field
// of the image will point (null for none), given the field or an object and
// its member, and a field of an object found that way (read by offset, so it
// works for objects whose virtual tables are not set yet).
namespace detail {
inline const std::byte* storedTargetAt(const std::byte* field) {
  std::uint64_t stored;
  std::memcpy(&stored, field, sizeof stored);
  return stored ? field + decodeStoredOffset(stored) : nullptr;
}
}  // namespace detail

template <typename P>
const std::byte* storedTarget(const P& field) {
  static_assert(std::is_pointer_v<P> && sizeof(P) == sizeof(std::uint64_t), "a stored pointer field");
  return detail::storedTargetAt(reinterpret_cast<const std::byte*>(&field));
}

template <typename P, typename C>
const std::byte* storedTarget(const std::byte* object, P C::*member) {
  static_assert(std::is_pointer_v<P> && sizeof(P) == sizeof(std::uint64_t), "a stored pointer field");
  return detail::storedTargetAt(object + detail::memberOffset(member));
}

template <typename M, typename C>
M storedField(const std::byte* object, M C::*member) {
  static_assert(std::is_trivially_copyable_v<M> && !std::is_pointer_v<M>, "a plain field; pointers through storedTarget()");
  M value;
  std::memcpy(&value, object + detail::memberOffset(member), sizeof value);
  return value;
}

}  // namespace datacompile
