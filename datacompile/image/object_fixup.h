#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "datacompile/image/field_visitor.h"
#include "datacompile/image/image_format.h"
#include "datacompile/image/type_checks.h"
#include "datacompile/type/describe.h"

// The fix-up, undo and pass code of every compiled type, generated from its
// field list. It runs only on images the checks have accepted.
namespace datacompile {

namespace detail {

inline void convertStoredPointer(std::byte* field) {
  std::uint64_t stored;
  std::memcpy(&stored, field, sizeof stored);
  if (stored == 0) return;
  std::uintptr_t to = reinterpret_cast<std::uintptr_t>(field) + static_cast<std::uintptr_t>(decodeStoredOffset(stored));
  std::memcpy(field, &to, sizeof to);
}

template <typename T>
void visitObject(FieldVisitor& v, std::byte* o, bool constructed);

// Puts back the stored fields a relocation constructor may have overwritten.
struct RestoreFields : NoHooks {
  RestoreFields(std::byte* o, const std::byte* saved) : o(o), saved(saved) {}
  template <typename M>
  void sub(std::size_t at) {
    RestoreFields inner(o + at, saved + at);
    walkFields<M>(inner);
  }
  template <typename B> void base(std::size_t at) { sub<B>(at); }
  template <typename M> void member(std::size_t at) { sub<M>(at); }
  template <typename U> void pointer(std::size_t at) { copy(at, sizeof(void*)); }
  template <typename U, typename N> void counted(std::size_t at, std::size_t, std::size_t) { copy(at, sizeof(void*)); }
  void runtime(std::size_t at) { copy(at, sizeof(void*)); }
  void kept(std::size_t at) { copy(at, sizeof(void*)); }
  void object(std::size_t at) { copy(at, sizeof(void*)); }
  template <typename M> void leaf(std::size_t at) { copy(at, sizeof(M)); }
  void copy(std::size_t at, std::size_t n) { std::memcpy(o + at, saved + at, n); }

  std::byte* o;
  const std::byte* saved;
};

// Starts the life of a polymorphic object in place: its relocation
// constructor sets the virtual table, then the stored fields come back.
template <typename T>
void constructInPlace(FieldVisitor& v, std::byte* o) {
  static_assert(std::is_constructible_v<T, const FieldVisitor&>,
                "a compiled type with a virtual table needs a relocation constructor "
                "T(const datacompile::FieldVisitor&) that passes the visitor to its bases and does nothing else");
  static_assert(sizeof(T) <= 16384, "an object with a virtual table is copied on the stack while it is relocated");
  alignas(T) std::byte saved[sizeof(T)];
  std::memcpy(saved, o, sizeof(T));
  new (o) T(std::as_const(v));
  RestoreFields restore(o, saved);
  walkFields<T>(restore);
}

template <typename T>
struct Fixup : NoHooks {
  Fixup(FieldVisitor& v, std::byte* o, bool constructed) : v(v), o(o), constructed(constructed) {}
  template <typename M>
  void sub(std::size_t at) {
    FieldVisitor child(&v);
    visitObject<M>(child, o + at, constructed);
  }
  template <typename B> void base(std::size_t at) { sub<B>(at); }
  template <typename M> void member(std::size_t at) { sub<M>(at); }
  template <typename U> void pointer(std::size_t at) { convertStoredPointer(o + at); }
  template <typename U, typename N>
  void counted(std::size_t at, std::size_t, std::size_t) {
    convertStoredPointer(o + at);
  }
  void object(std::size_t at) { convertStoredPointer(o + at); }

  FieldVisitor& v;
  std::byte* o;
  bool constructed;
};

template <typename T>
concept HasPassHandler = requires(T* t) {
  DescriptionOf<T>::kPassBit;
  DescriptionOf<T>::pass(t);
};

template <typename T>
void passHandler(void* object) {
  DescriptionOf<T>::pass(static_cast<T*>(object));
}

// Members and bases first, then T's own pointers, then the visit is closed.
// `constructed` says whether the object around this one already has its
// virtual tables (a constructor of the enclosing object ran).
template <typename T>
void visitObject(FieldVisitor& v, std::byte* o, bool constructed) {
  if constexpr (std::is_pointer_v<T>) {
    convertStoredPointer(o);
  } else {
    if constexpr (std::is_polymorphic_v<T> && !std::is_abstract_v<T>) {
      if (!constructed) constructInPlace<T>(v, o);
      constructed = true;
    }
    Fixup<T> fixup(v, o, constructed);
    walkFields<T>(fixup);
  }
  RttiRecord* r = recordOf<T>();
  if constexpr (HasPassHandler<T>) {
    static_assert(DescriptionOf<T>::kPassBit < 8, "load passes are bits 0 to 7");
    if (r) {
      r->passHandler = &passHandler<T>;
      r->passFlags = static_cast<std::uint16_t>(r->passFlags | (1u << DescriptionOf<T>::kPassBit));
    }
  }
  v.setType(r, o);
  v.close();
}

template <typename T>
void fixupFunction(void* object, FieldVisitor* parent) {
  if (!object) return;
  FieldVisitor v(parent);
  visitObject<T>(v, static_cast<std::byte*>(object), false);
}

template <typename T>
void undoFunction(void* object) {
  if constexpr (!std::is_pointer_v<T>) {
    if constexpr (requires(T* t) { DescriptionOf<T>::undo(t); }) DescriptionOf<T>::undo(static_cast<T*>(object));
  }
}

}  // namespace detail

}  // namespace datacompile
