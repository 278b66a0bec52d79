#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "datacompile/report/report.h"
#include "datacompile/type/describe.h"

// Where the fields of a compiled type lie on a platform. Images this build
// loads use the native layout: the compiler's own offsets, 8-byte pointers.
// The 32-bit layout, with 4-byte pointers, is computed from the field list
// (natural alignment, a virtual-table word first, bases in list order): it is
// the layout of the 32-bit data files, whose sizes and offsets the formats fix.
namespace datacompile {

struct Layout {
  const PlatformTraits* platform;
  std::uint32_t pointerWidth;
};

Layout nativeLayout();
Layout layout32();
bool isNativeLayout(const Layout& layout);

struct TypeLayout {
  std::uint64_t size = 0;
  std::uint32_t alignment = 1;
  bool valid = true;  // false when the platform lacks a field's type
};

template <typename T>
TypeLayout layoutOf(const Layout& layout);

namespace detail {

inline std::uint64_t alignUp(std::uint64_t value, std::uint64_t n) { return n > 1 ? (value + n - 1) / n * n : value; }

class LayoutCursor {
 public:
  std::uint64_t place(const TypeLayout& item) {
    valid_ = valid_ && item.valid;
    at_ = alignUp(at_, item.alignment);
    std::uint64_t placed = at_;
    at_ += item.size;
    if (item.alignment > alignment_) alignment_ = item.alignment;
    return placed;
  }
  TypeLayout finish() const {
    std::uint64_t size = alignUp(at_, alignment_);
    return {size ? size : 1, alignment_, valid_};
  }

 private:
  std::uint64_t at_ = 0;
  std::uint32_t alignment_ = 1;
  bool valid_ = true;
};

template <typename M>
TypeLayout itemLayout(const Layout& layout) {
  if constexpr (std::is_pointer_v<M>) {
    return {layout.pointerWidth, layout.pointerWidth, true};
  } else if constexpr (CompiledType<M>) {
    return layoutOf<M>(layout);
  } else {
    int a = FieldTraitsCheck<M>::alignment(layout.platform);
    if (a < 0) return {0, 1, false};
    return {leafSize<M>(layout.platform), static_cast<std::uint32_t>(a), true};
  }
}

// Where each field of one object lands: natively at its own offset, otherwise
// where the cursor puts it. Every field must be placed, in list order.
class Placement {
 public:
  explicit Placement(const Layout& layout) : layout_(layout), native_(isNativeLayout(layout)) {}

  template <typename T>
  void open() {
    if (!native_ && ownsVtableWord<T>()) cursor_.place(word());
  }
  template <typename M>
  std::uint64_t place(std::size_t nativeAt) {
    return native_ ? nativeAt : cursor_.place(itemLayout<M>(layout_));
  }
  std::uint64_t placeWord(std::size_t nativeAt) { return native_ ? nativeAt : cursor_.place(word()); }
  TypeLayout finish() const { return cursor_.finish(); }
  const Layout& layout() const { return layout_; }
  bool native() const { return native_; }

 private:
  TypeLayout word() const { return {layout_.pointerWidth, layout_.pointerWidth, true}; }

  Layout layout_;
  bool native_;
  LayoutCursor cursor_;
};

// Hooks that see every field with its native offset and its offset in a
// layout; a walker derives and hides the on... hooks it needs.
template <typename Derived>
class PlacedHooks {
 public:
  explicit PlacedHooks(const Layout& layout) : placement_(layout) {}

  template <typename B>
  void base(std::size_t at) {
    self().template onBase<B>(at, placement_.template place<B>(at));
  }
  template <typename M>
  void member(std::size_t at) {
    self().template onMember<M>(at, placement_.template place<M>(at));
  }
  template <typename U>
  void pointer(std::size_t at) {
    self().template onPointer<U>(at, placement_.placeWord(at));
  }
  template <typename U, typename N>
  void counted(std::size_t itemsAt, std::size_t countAt, std::size_t roomAt) {
    self().template onCounted<U, N>(itemsAt, placement_.placeWord(itemsAt), countAt, roomAt);
  }
  void runtime(std::size_t at) { self().onRuntime(at, placement_.placeWord(at)); }
  void kept(std::size_t at) { self().onKept(at, placement_.placeWord(at)); }
  void object(std::size_t at) { self().onObject(at, placement_.placeWord(at)); }
  template <typename M>
  void leaf(std::size_t at) {
    self().template onLeaf<M>(at, placement_.template place<M>(at));
  }

  template <typename B> void onBase(std::size_t, std::uint64_t) {}
  template <typename M> void onMember(std::size_t, std::uint64_t) {}
  template <typename U> void onPointer(std::size_t, std::uint64_t) {}
  template <typename U, typename N> void onCounted(std::size_t, std::uint64_t, std::size_t, std::size_t) {}
  void onRuntime(std::size_t, std::uint64_t) {}
  // A kept slot is placed like a run-time one unless a walker says otherwise.
  void onKept(std::size_t at, std::uint64_t placed) { self().onRuntime(at, placed); }
  void onObject(std::size_t, std::uint64_t) {}
  template <typename M> void onLeaf(std::size_t, std::uint64_t) {}

  Placement placement_;

 private:
  Derived& self() { return static_cast<Derived&>(*this); }
};

template <typename T, typename Hooks>
void walkPlaced(Hooks& hooks) {
  hooks.placement_.template open<T>();
  walkFields<T>(hooks);
}

struct LayoutOnly : PlacedHooks<LayoutOnly> {
  using PlacedHooks::PlacedHooks;
};

struct OffsetFinder : PlacedHooks<OffsetFinder> {
  OffsetFinder(const Layout& layout, std::size_t want) : PlacedHooks(layout), want(want) {}
  void note(std::size_t at, std::uint64_t placed) {
    if (found < 0 && at == want) found = static_cast<std::int64_t>(placed);
  }
  template <typename M> void onMember(std::size_t at, std::uint64_t placed) { note(at, placed); }
  template <typename U> void onPointer(std::size_t at, std::uint64_t placed) { note(at, placed); }
  template <typename U, typename N> void onCounted(std::size_t at, std::uint64_t placed, std::size_t, std::size_t) {
    note(at, placed);
  }
  void onRuntime(std::size_t at, std::uint64_t placed) { note(at, placed); }
  void onObject(std::size_t at, std::uint64_t placed) { note(at, placed); }
  template <typename M> void onLeaf(std::size_t at, std::uint64_t placed) { note(at, placed); }

  std::size_t want;
  std::int64_t found = -1;
};

struct NativeCheckResult {
  bool ok = true;
  std::uint64_t dataEnd = 0;  // end of the last field: a derived class may use the padding after it
};

template <typename T>
NativeCheckResult checkNative();

// Checks that each field starts where natural alignment puts it after the one
// before (after a base, its padding may be reused), so a field missing from
// the list or listed out of order shows.
template <typename T>
struct NativeCheck : NoHooks {
  void expect(std::size_t at, std::uint64_t size, std::uint64_t alignment, std::uint64_t dataSize) {
    std::uint64_t after = alignUp(end, alignment);
    bool fits = at == after || (afterBase && at == alignUp(dataEnd, alignment));
    if (!fits && ok) {
      reportError("field list of %s: a field at offset %zu, expected at %llu (a field is missing or out of order)",
                  DescriptionOf<T>::kRttiName, at, static_cast<unsigned long long>(after));
      ok = false;
    }
    end = at + size;
    dataEnd = at + dataSize;
  }
  template <typename B>
  void base(std::size_t at) {
    NativeCheckResult b = std::is_empty_v<B> ? NativeCheckResult{} : checkNative<B>();
    ok = ok && b.ok;
    if (std::is_empty_v<B>) return;
    expect(at, sizeof(B), alignof(B), b.dataEnd);
    afterBase = true;
  }
  template <typename M>
  void member(std::size_t at) {
    ok = checkNative<M>().ok && ok;
    field(at, sizeof(M), alignof(M));
  }
  template <typename U> void pointer(std::size_t at) { field(at, sizeof(void*), alignof(void*)); }
  template <typename U, typename N>
  void counted(std::size_t at, std::size_t, std::size_t) {
    field(at, sizeof(void*), alignof(void*));
  }
  void runtime(std::size_t at) { field(at, sizeof(void*), alignof(void*)); }
  void kept(std::size_t at) { field(at, sizeof(void*), alignof(void*)); }
  void object(std::size_t at) { field(at, sizeof(void*), alignof(void*)); }
  template <typename M>
  void leaf(std::size_t at) {
    const PlatformTraits* p = getPlatformTraits(getCurrentPlatform());
    if ((leafSize<M>(p) != sizeof(M) || FieldTraitsCheck<M>::alignment(p) != static_cast<int>(alignof(M))) && ok) {
      reportError("field list of %s: the field at offset %zu is written in another size or alignment than it has",
                  DescriptionOf<T>::kRttiName, at);
      ok = false;
    }
    field(at, sizeof(M), alignof(M));
  }
  void field(std::size_t at, std::uint64_t size, std::uint64_t alignment) {
    expect(at, size, alignment, size);
    afterBase = false;
  }

  bool ok = true;
  bool afterBase = false;
  std::uint64_t end = 0;
  std::uint64_t dataEnd = 0;
};

template <typename T>
NativeCheckResult checkNative() {
  NativeCheck<T> check;
  if (ownsVtableWord<T>()) check.end = check.dataEnd = sizeof(void*);
  walkFields<T>(check);
  std::uint64_t size = alignUp(check.end, alignof(T));
  bool sized = sizeof(T) == (size ? size : 1) || (check.afterBase && sizeof(T) == alignUp(check.dataEnd, alignof(T)));
  if (!sized && check.ok) {
    reportError("field list of %s: the fields end at %llu but the type has %zu bytes (a field is missing)",
                DescriptionOf<T>::kRttiName, static_cast<unsigned long long>(check.end), sizeof(T));
    check.ok = false;
  }
  return {check.ok, check.dataEnd};
}

}  // namespace detail

template <typename T>
TypeLayout layoutOf(const Layout& layout) {
  if (isNativeLayout(layout)) {
    // A leaf type's traits may place its values further apart than the
    // compiler does (a byte of a block that starts at 16).
    if constexpr (!CompiledType<T> && !std::is_pointer_v<T>) {
      int traits = FieldTraitsCheck<T>::alignment(layout.platform);
      if (traits > static_cast<int>(alignof(T))) return {sizeof(T), static_cast<std::uint32_t>(traits), true};
    }
    return {sizeof(T), alignof(T), true};
  }
  if constexpr (CompiledType<T>) {
    detail::LayoutOnly hooks(layout);
    detail::walkPlaced<T>(hooks);
    return hooks.placement_.finish();
  } else {
    return detail::itemLayout<T>(layout);
  }
}

// The offset of one of T's own fields in a layout; -1 when T's list lacks it.
template <typename T, typename M>
std::int64_t layoutOffsetOf(M T::*field, const Layout& layout) {
  detail::OffsetFinder finder(layout, detail::memberOffset(field));
  detail::walkPlaced<T>(finder);
  return finder.found;
}

// Whether T's field list covers T as the compiler lays it out: every byte is a
// listed field, T's virtual-table word or padding, in list order. Reports the
// first mismatch.
template <typename T>
bool checkNativeLayout() {
  return detail::checkNative<T>().ok;
}

}  // namespace datacompile
