#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>

#include "datacompile/rtti/rtti_table.h"
#include "datacompile/writer/field_traits_check.h"

// The one way a type declares what the compiled-data code needs of it. The
// field list it gives is walked for every purpose: relocation, the checks
// that come before it, release, layouts on other platforms and the image
// writer. "datacompile/type/compiled_type.h" has the whole protocol and an
// example; this header holds its vocabulary.
namespace datacompile {

// Specialised for a type that cannot describe itself (one from a library that
// must not see this one); the members are those a type declares in its class.
template <typename T>
struct Describe {};

// Field-list entries besides member pointers.
template <typename B>
struct BaseTag {};
template <typename B>
inline constexpr BaseTag<B> base{};

template <typename C, typename P, typename N>
struct CountedTag {
  P C::*items;
  N C::*count;
  N C::*room;
};
// A pointer to `count` elements, where count is an integer field of the class.
template <typename C, typename U, typename N>
constexpr CountedTag<C, U*, N> counted(U* C::*items, N C::*count) {
  return {items, count, count};
}
// A pointer to `count` elements with room for `room` (a capacity): the image
// holds room elements, those past count empty.
template <typename C, typename U, typename N>
constexpr CountedTag<C, U*, N> counted(U* C::*items, N C::*count, N C::*room) {
  return {items, count, room};
}

template <typename C, typename S>
struct RuntimeTag {
  S C::*slot;
};
// A pointer-sized field that only the running system fills (a pool, a cache):
// zero in an image, and left alone by relocation.
template <typename C, typename S>
constexpr RuntimeTag<C, S> runtime(S C::*slot) {
  return {slot};
}

template <typename C, typename S>
struct KeptTag {
  S C::*slot;
};
// A pointer-sized field that the loader of the data fills before the image is
// relocated (a handle to named data): written empty, not checked, and kept as
// it is by relocation.
template <typename C, typename S>
constexpr KeptTag<C, S> kept(S C::*slot) {
  return {slot};
}

template <typename C, typename S>
struct ObjectTag {
  S C::*slot;
};
// A stored pointer to an object of any compiled type, whose type the image
// records: it must point at the start of an object in a block of that type,
// or at a terminated string of raw data. The writer does not follow it; the
// objects it reaches are added on their own.
template <typename C, typename S>
constexpr ObjectTag<C, S> anyObject(S C::*slot) {
  return {slot};
}

namespace detail {

template <typename T>
concept DescribedOutside = requires { Describe<T>::kRttiName; };
template <typename T>
concept DescribedInside = requires { T::kRttiName; };

template <typename T>
struct DescriptionOfImpl {
  using type = T;
};
template <DescribedOutside T>
struct DescriptionOfImpl<T> {
  using type = Describe<T>;
};

template <typename>
inline constexpr bool kAlwaysFalse = false;

}  // namespace detail

template <typename T>
concept CompiledType = std::is_class_v<T> && (detail::DescribedOutside<T> || detail::DescribedInside<T>);

template <typename T>
using DescriptionOf = typename detail::DescriptionOfImpl<T>::type;

// What a stored pointer may point at: objects of compiled types, leaf values
// (strings, float arrays) and pointers (the elements of pointer arrays).
template <typename U>
concept PointerTarget = CompiledType<U> || LeafFieldType<U> || std::is_pointer_v<U>;

namespace detail {

template <typename T> struct BuiltinName;
template <> struct BuiltinName<char> { static constexpr const char* kName = "char"; };
template <> struct BuiltinName<signed char> { static constexpr const char* kName = "signed char"; };
template <> struct BuiltinName<unsigned char> { static constexpr const char* kName = "unsigned char"; };
template <> struct BuiltinName<bool> { static constexpr const char* kName = "bool"; };
template <> struct BuiltinName<char16_t> { static constexpr const char* kName = "wchar_t"; };
template <> struct BuiltinName<std::int16_t> { static constexpr const char* kName = "short"; };
template <> struct BuiltinName<std::uint16_t> { static constexpr const char* kName = "unsigned short"; };
template <> struct BuiltinName<std::int32_t> { static constexpr const char* kName = "int"; };
template <> struct BuiltinName<std::uint32_t> { static constexpr const char* kName = "unsigned int"; };
template <> struct BuiltinName<std::int64_t> { static constexpr const char* kName = "__int64"; };
template <> struct BuiltinName<std::uint64_t> { static constexpr const char* kName = "unsigned __int64"; };
template <> struct BuiltinName<float> { static constexpr const char* kName = "float"; };
template <> struct BuiltinName<double> { static constexpr const char* kName = "double"; };

template <typename A>
struct IsIntegralConstant : std::false_type {};
template <typename I, I kValue>
struct IsIntegralConstant<std::integral_constant<I, kValue>> : std::true_type {};

}  // namespace detail

// The rttiDef of a type: compiled types by kRttiName and RttiArguments, built-in
// types by keyword, other leaf types by their traits' kRttiName, a pointer to
// U as the template "cstl::Pointer" over U.
template <typename T>
std::uint32_t rttiDefOf();

namespace detail {

template <typename A>
std::uint32_t argumentKey() {
  if constexpr (IsIntegralConstant<A>::value)
    return static_cast<std::uint32_t>(A::value);
  else
    return rttiDefOf<A>();
}

template <typename Tuple>
std::uint32_t withArguments(std::uint32_t key) {
  constexpr std::size_t n = std::tuple_size_v<Tuple>;
  static_assert(n == 1 || n == 2, "RttiArguments holds one or two template arguments");
  if constexpr (n == 1)
    return makeTemplateRttiDef(key, argumentKey<std::tuple_element_t<0, Tuple>>());
  else
    return makeTemplateRttiDef(key, argumentKey<std::tuple_element_t<0, Tuple>>(),
                               argumentKey<std::tuple_element_t<1, Tuple>>());
}

}  // namespace detail

namespace detail {

template <typename T>
std::uint32_t computeRttiDef() {
  using V = std::remove_cv_t<T>;
  if constexpr (std::is_pointer_v<V>) {
    return makeTemplateRttiDef(makeRttiDef("cstl::Pointer"), rttiDefOf<std::remove_pointer_t<V>>());
  } else if constexpr (CompiledType<V>) {
    using D = DescriptionOf<V>;
    std::uint32_t key = makeRttiDef(D::kRttiName);
    if constexpr (requires { typename D::RttiArguments; }) key = withArguments<typename D::RttiArguments>(key);
    return key;
  } else if constexpr (requires { BuiltinName<V>::kName; }) {
    return makeRttiDef(BuiltinName<V>::kName);
  } else if constexpr (requires { FieldTraitsCheck<V>::kRttiName; }) {
    return makeRttiDef(FieldTraitsCheck<V>::kRttiName);
  } else {
    static_assert(kAlwaysFalse<V>, "this type has no rttiDef: give it a kRttiName");
    return 0;
  }
}

}  // namespace detail

template <typename T>
std::uint32_t rttiDefOf() {
  static const std::uint32_t key = detail::computeRttiDef<T>();
  return key;
}

namespace detail {

// Offsets without an object: a pointer to a data member is its offset in this
// ABI, and a base's offset is the distance a conversion moves a pointer.
template <typename M, typename C>
std::size_t memberOffset(M C::*member) {
  static_assert(sizeof(member) == sizeof(std::ptrdiff_t));
  return static_cast<std::size_t>(std::bit_cast<std::ptrdiff_t>(member));
}

template <typename T, typename B>
__attribute__((no_sanitize("vptr"))) std::size_t baseOffset() {
  constexpr std::uintptr_t kProbe = 1u << 16;
  T* probe = reinterpret_cast<T*>(kProbe);
  return reinterpret_cast<std::uintptr_t>(static_cast<B*>(probe)) - kProbe;
}

// Hands every entry of a field list to a set of hooks, with its offset from
// the start of T: base<B>(at), member<M>(at) for a field of a compiled type,
// pointer<U>(at), counted<U, N>(itemsAt, countAt, roomAt), runtime(at), kept(at), object(at),
// leaf<M>(at).
// C arrays arrive one element at a time.
template <typename T, typename Hooks>
class FieldWalk {
 public:
  explicit FieldWalk(Hooks& hooks) : hooks_(hooks) {}

  template <typename... Items>
  void operator()(const Items&... items) {
    (item(items), ...);
  }

 private:
  template <typename C>
  static constexpr void ownClass() {
    static_assert(std::is_same_v<C, T>,
                  "a field list names the fields of its own class; a derived compiled type lists its base with "
                  "datacompile::base<B> and has a kRttiName and fields of its own");
  }

  template <typename B>
  void item(BaseTag<B>) {
    static_assert(std::is_base_of_v<B, T> && !std::is_same_v<B, T>, "base<B> names a base class of the type");
    static_assert(CompiledType<B>, "a listed base class needs a field list of its own");
    hooks_.template base<B>(baseOffset<T, B>());
  }

  template <typename M, typename C>
  void item(M C::*member) {
    ownClass<C>();
    field<std::remove_cv_t<M>>(memberOffset(member));
  }

  template <typename C, typename P, typename N>
  void item(const CountedTag<C, P, N>& tag) {
    ownClass<C>();
    using U = std::remove_cv_t<std::remove_pointer_t<P>>;
    static_assert(std::is_integral_v<N>, "the count of counted() is an integer field");
    static_assert(PointerTarget<U>, "counted() points at a compiled type, a leaf type or pointers");
    hooks_.template counted<U, std::remove_cv_t<N>>(memberOffset(tag.items), memberOffset(tag.count),
                                                    memberOffset(tag.room));
  }

  template <typename C, typename S>
  void item(const RuntimeTag<C, S>& tag) {
    ownClass<C>();
    static_assert(sizeof(S) == sizeof(void*), "a run-time slot is pointer-sized");
    hooks_.runtime(memberOffset(tag.slot));
  }

  template <typename C, typename S>
  void item(const KeptTag<C, S>& tag) {
    ownClass<C>();
    static_assert(sizeof(S) == sizeof(void*), "a kept slot is pointer-sized");
    hooks_.kept(memberOffset(tag.slot));
  }

  template <typename C, typename S>
  void item(const ObjectTag<C, S>& tag) {
    ownClass<C>();
    static_assert(std::is_pointer_v<S>, "anyObject() names a pointer field");
    hooks_.object(memberOffset(tag.slot));
  }

  template <typename M>
  void field(std::size_t at) {
    if constexpr (std::is_array_v<M>) {
      using E = std::remove_cv_t<std::remove_extent_t<M>>;
      for (std::size_t i = 0; i < std::extent_v<M>; ++i) field<E>(at + i * sizeof(E));
    } else if constexpr (std::is_pointer_v<M>) {
      using U = std::remove_cv_t<std::remove_pointer_t<M>>;
      static_assert(PointerTarget<U>, "a stored pointer points at a compiled type, a leaf type or pointers");
      hooks_.template pointer<U>(at);
    } else if constexpr (CompiledType<M>) {
      hooks_.template member<M>(at);
    } else if constexpr (LeafFieldType<M>) {
      hooks_.template leaf<M>(at);
    } else {
      static_assert(kAlwaysFalse<M>,
                    "a field needs a layout: a FieldTraitsCheck for a leaf type, or a field list for a compiled type");
    }
  }

  Hooks& hooks_;
};

template <typename T, typename Hooks>
void walkFields(Hooks& hooks) {
  FieldWalk<T, Hooks> walk(hooks);
  DescriptionOf<T>::fields(walk);
}

// Hooks that ignore everything; walkers derive from it and hide what they use.
struct NoHooks {
  template <typename B> void base(std::size_t) {}
  template <typename M> void member(std::size_t) {}
  template <typename U> void pointer(std::size_t) {}
  template <typename U, typename N> void counted(std::size_t, std::size_t, std::size_t) {}
  void runtime(std::size_t) {}
  void kept(std::size_t) {}
  void object(std::size_t) {}
  template <typename M> void leaf(std::size_t) {}
};

struct PolymorphicBaseProbe : NoHooks {
  bool found = false;
  template <typename B>
  void base(std::size_t) {
    found = found || std::is_polymorphic_v<B>;
  }
};

template <typename T>
bool hasPolymorphicBase() {
  PolymorphicBaseProbe probe;
  walkFields<T>(probe);
  return probe.found;
}

// Whether T's own virtual-table word opens the object (a polymorphic type
// whose listed bases have none).
template <typename T>
bool ownsVtableWord() {
  if constexpr (std::is_polymorphic_v<T>)
    return !hasPolymorphicBase<T>();
  else
    return false;
}

}  // namespace detail

}  // namespace datacompile
