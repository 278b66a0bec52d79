#pragma once

#include <typeinfo>

#include "datacompile/cstl/compiled_cstl.h"
#include "datacompile/cstl/pointer.h"
#include "datacompile/image/object_fixup.h"
#include "datacompile/image/type_checks.h"
#include "datacompile/report/report.h"
#include "datacompile/rtti/rtti_table.h"
#include "datacompile/type/describe.h"
#include "datacompile/type/layout.h"

// How a type becomes a compiled type: one whose objects can lie in a
// compiled-data image, be relocated in place, finished in load passes,
// released, and written by the image writer.
//
// A compiled type names itself and lists its fields once, in declaration
// order. Everything else (the fix-up and visit code, the checks an image
// passes before it is trusted, the undo code, the layouts on other platforms,
// the writer) is generated from that one list:
//
//   namespace sfx {
//   class Sun : public cstl::RefObject {
//    public:
//     static constexpr const char* kRttiName = "sfx::Sun";   // qualified, as in the source
//     explicit Sun(const datacompile::FieldVisitor& v) : cstl::RefObject(v) {}
//     template <typename F>
//     static void fields(F& f) {
//       f(datacompile::base<cstl::RefObject>, &Sun::intensity_, &Sun::flare_, &Sun::name_,
//         datacompile::counted(&Sun::rays_, &Sun::rayCount_), &Sun::rayCount_,
//         datacompile::runtime(&Sun::texture_));
//     }
//     static constexpr unsigned kPassBit = 0;  // optional: pass() runs in load pass 1
//     static void pass(Sun* sun);              // makes the texture
//     static void undo(Sun* sun);              // optional: releases it again
//    private:
//     float intensity_;
//     Flare* flare_;           // a compiled type: points at a Flare object of the image
//     const char* name_;       // a terminated string
//     Ray* rays_;              // rayCount_ rays
//     std::uint32_t rayCount_;
//     gfx::Texture* texture_;  // made by pass(), 0 in the image
//   };
//   }  // namespace sfx
//
//   // In sun.cpp, so the type is in the table before the first image:
//   DATACOMPILE_REGISTER(sfx::Sun);
//
// The entries of a field list:
// - &T::field for every field of T itself: a leaf value (a type with a
//   FieldTraitsCheck: integers, floats, enums, math types), a member of a
//   compiled type, a stored pointer to a compiled type, a leaf type or a
//   pointer, or a C array of any of these. A `char*` or `char16_t*` is a
//   terminated string; use counted() for byte buffers.
// - datacompile::base<B> for a base class, itself a compiled type. List a
//   base with a virtual table first.
// - datacompile::counted(&T::items, &T::count): a pointer to count elements
//   (count is also listed as a field of its own); counted(&T::items,
//   &T::count, &T::capacity) keeps room for capacity elements, those past the
//   count empty in the image.
// - datacompile::runtime(&T::slot): a pointer-sized field that only the
//   running system fills; 0 in an image and left alone.
// - datacompile::kept(&T::slot): a pointer-sized field that the loader of the
//   data fills before relocation (a handle to named data); written empty,
//   never checked, kept as it is.
// Registration checks the list against the compiler's layout and refuses a
// type whose list misses a field or is out of order. Bit-fields and unions
// cannot be listed.
//
// Optional members:
// - using RttiArguments = std::tuple<A, B>: a template names its arguments
//   (one or two; std::integral_constant for an integer), which enter the
//   rttiDef by the template-key rule.
// - static bool check(const T&): refuses an object whose plain fields
//   disagree (crossed bounds); runs before relocation, so only for
//   types without a virtual table.
// - static bool checkLinks(const T&): refuses an object that disagrees with
//   what it points at (a block shorter than the shader it belongs to says);
//   runs after every object passed its checks, still before relocation, so
//   it follows stored pointers with datacompile::storedTarget() and reads
//   their fields with datacompile::storedField(). Also only for types
//   without a virtual table.
// - kPassBit and static void pass(T*): the handler of load pass kPassBit + 1.
//   Members are finished before the objects that hold them.
// - static void undo(T*): releases what loading made; an object is undone
//   before its members.
// - A type with a virtual table needs a relocation constructor
//   T(const datacompile::FieldVisitor&) that passes the visitor to its bases
//   and does nothing else: it runs on each loaded object to set the virtual
//   table, after which the stored fields are put back. The default
//   constructors of its members run too, so they must not touch anything
//   outside the object.
//
// A type that must not see this library (one of core's) is described by a
// specialisation of datacompile::Describe<T> holding the same members.
//
// Pointer targets are objects of the image: a pointer to a compiled type must
// point at an object of that type in a block of its own (or at a base or
// member of that type inside another object), and strings lie in blocks of
// raw data. The image writer lays images out that way.
//
// Static libraries keep only object files something uses: put
// DATACOMPILE_REGISTER beside code of the type that is linked. A type met as
// a base, member or pointer target of a registered type is registered with it.
namespace datacompile {

namespace detail {

template <typename T>
bool registerType() {
  if constexpr (!std::is_pointer_v<T>) {
    if (!checkNativeLayout<T>()) {
      reportError("type %s not registered", DescriptionOf<T>::kRttiName);
      return false;
    }
  }
  std::uint32_t key = rttiDefOf<T>();
  if (!rttiTable().registerRecord(key, sizeof(T), &fixupFunction<T>, &undoFunction<T>, alignof(T), &kTypeChecks<T>))
    return false;
  rttiTable().registerName(key, typeid(T));
  return true;
}

// One registration per type and process, from a static initialiser.
template <typename T>
inline const bool kRegistered = registerType<T>();

}  // namespace detail

namespace detail {
template <typename T>
concept CharPointer = std::is_pointer_v<T> && std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, char>;
}  // namespace detail

// The record of T, or null when T could not be registered. A char pointer
// has the key of cstl::Pointer<char>, so an element of its kind is one of
// those: a string of raw data or any object of the image.
template <typename T>
RttiRecord* recordOf() {
  if constexpr (detail::CharPointer<T>) return recordOf<cstl::Pointer<char>>();
  static_cast<void>(&detail::kRegistered<T>);
  static RttiRecord* cached = nullptr;
  if (!cached) {
    RttiRecord* r = findRttiRecord(rttiDefOf<T>());
    if (r && r->checks == &detail::kTypeChecks<T>) cached = r;
  }
  return cached;
}

}  // namespace datacompile

#define DATACOMPILE_CONCAT_(a, b) a##b
#define DATACOMPILE_CONCAT(a, b) DATACOMPILE_CONCAT_(a, b)
#define DATACOMPILE_REGISTER(...)                                                            \
  [[maybe_unused]] static const bool* const DATACOMPILE_CONCAT(datacompileRegistered_, __COUNTER__) = \
      &::datacompile::detail::kRegistered<__VA_ARGS__>
