#pragma once

#include <cstdint>
#include <tuple>
#include <type_traits>

#include "core/cstl/array_compile.h"
#include "datacompile/type/describe.h"

// The plain containers of compiled data shared by several libraries' records.
namespace datacompile {

// Room for capacity items, all of them in use.
template <typename T>
struct ArrayDynamicBase {
  static constexpr const char* kRttiName = "datacompile::ArrayDynamicBase";
  using RttiArguments = std::tuple<T>;
  template <typename F>
  static void fields(F& f) {
    f(&ArrayDynamicBase::capacity, counted(&ArrayDynamicBase::items, &ArrayDynamicBase::capacity));
  }
  std::uint32_t capacity = 0;
  T* items = nullptr;
};

// An array a tool exported: count items in use of room for capacity.
template <typename T>
struct ExportArray {
  static constexpr const char* kRttiName = "datacompile::ExportArray";
  using RttiArguments = std::tuple<T>;
  template <typename F>
  static void fields(F& f) {
    f(&ExportArray::count, &ExportArray::capacity, counted(&ExportArray::items, &ExportArray::count, &ExportArray::capacity));
  }
  std::uint32_t count = 0;
  std::uint32_t capacity = 0;
  T* items = nullptr;
};

template <typename T, std::uint32_t N>
struct Describe<cstl::ArrayCompile<T, N>> {
  using Array = cstl::ArrayCompile<T, N>;
  static constexpr const char* kRttiName = "cstl::ArrayCompile";
  using RttiArguments = std::tuple<T, std::integral_constant<std::uint32_t, N>>;
  template <typename F>
  static void fields(F& f) {
    f(&Array::items);
  }
};

// The stored form of a counted reference over a type without a count (char):
// the running system attaches its object, so an image leaves the slot empty.
template <typename T>
struct AttachedRef {
  static constexpr const char* kRttiName = "cstl::RefPtr";
  using RttiArguments = std::tuple<T>;
  template <typename F>
  static void fields(F& f) {
    f(runtime(&AttachedRef::object));
  }
  void* object = nullptr;
};

// The stored form of a run-time array of plain elements: count and items.
// The pool-backed cstl::ArrayRuntime holds pointers or arrays and carries the
// same key, so this form takes only the element types that one cannot.
template <typename T>
struct ArrayRuntime {
  static_assert(!std::is_pointer_v<T> && !std::is_class_v<T>, "pointer and array elements use cstl::ArrayRuntime");
  static constexpr const char* kRttiName = "datacompile::ArrayRuntime";
  using RttiArguments = std::tuple<T>;
  template <typename F>
  static void fields(F& f) {
    f(&ArrayRuntime::count, counted(&ArrayRuntime::items, &ArrayRuntime::count));
  }
  std::uint32_t count = 0;
  T* items = nullptr;
};

}  // namespace datacompile
