#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "datacompile/type/describe.h"
#include "datacompile/type/layout.h"
#include "datacompile/writer/image_buffer.h"
#include "datacompile/writer/platform_writer.h"

// The project's own image writer, for the data tools and for every test that
// needs an image: it takes native objects of compiled types, follows their
// pointers, and writes them with everything they reach into an image through
// the platform writers. Objects of a compiled type go into a block of their
// type, leaf data (strings, float arrays) into one block of raw data; a
// pointer into an object already written (a member, an array element) points
// there. The layout is a parameter: native for the images this build loads,
// or the 32-bit one of the 32-bit data files.
namespace datacompile {

namespace detail {

class WriterCore;

// What the writer knows of one type, made once per type from its field list.
struct WriterType {
  std::uint32_t (*rttiDef)();
  bool typed;  // objects of a compiled type or pointers: a block of their own
  bool string;  // char or char16_t: a pointer reaches up to the terminator
  bool nativeOk;  // the field list matches the compiler's layout
  std::size_t nativeSize;
  TypeLayout (*layout)(const Layout&);
  void (*collect)(WriterCore& w, const std::byte* object);
  void (*write)(WriterCore& w, const std::byte* object, std::uint64_t at);
  // Offset in the layout of a base, member or leaf of `wanted` at a native
  // offset inside an object; -1 when none lies there.
  std::int64_t (*locate)(const Layout& layout, std::uint64_t inner, const WriterType* wanted);
  // Whether a polymorphic object is of this very type rather than a derived one.
  bool (*exactType)(const std::byte* object);
  const char* name;
};

template <typename T>
const WriterType* writerTypeOf();

class WriterCore {
 public:
  explicit WriterCore(const Layout& layout) : layout_(layout) {}

  const Layout& layout() const { return layout_; }
  bool failed() const { return failed_; }
  bool fail(const char* format, const void* at, const char* name);

  // Collecting what the objects reach.
  void addRoots(const void* objects, std::uint64_t count, const WriterType* type);
  // reserve: empty elements the image holds after the count.
  void notePointer(const void* target, std::uint64_t count, const WriterType* type, std::uint64_t reserve = 0);

  // Writing.
  IPlatformWriter& out() { return *out_; }
  void padTo(std::uint64_t at);
  void putPointer(std::uint64_t at, const void* target, const WriterType* type);
  // A pointer of anyObject(): target starts an object written in a block of its type.
  void putObjectPointer(std::uint64_t at, const void* target);
  void putCounted(std::uint64_t at, const void* target, std::uint64_t count, std::uint64_t room, const WriterType* type);
  void putZeros(std::uint64_t at, std::uint32_t n);

  bool build();
  std::uint64_t length() const { return length_; }
  std::uint64_t alignment() const { return alignment_; }
  bool emit(std::byte* image, std::size_t capacity);
  std::int64_t resolve(const void* target, const WriterType* type);

 private:
  struct Region {
    const std::byte* start;
    std::uint64_t count;
    const WriterType* type;
    std::uint64_t nativeEnd() const { return reinterpret_cast<std::uintptr_t>(start) + count * type->nativeSize; }
    std::uint64_t reserve = 0;
    std::int64_t top = -1;  // the region it lies in, when it is not one itself
    std::uint64_t offset = 0;  // in the image, for a region of its own
  };
  struct Block {
    const WriterType* type;  // null for raw data
    std::vector<std::size_t> regions;
    std::uint64_t start = 0;
    std::uint64_t size = 0;
    std::uint32_t alignment = 1;
  };

  const TypeLayout& layoutOf(const WriterType* type);
  bool addRegion(const std::byte* start, std::uint64_t count, const WriterType* type, std::uint64_t reserve);
  bool collect();
  bool merge();
  bool place();
  const Region* topAt(const void* target) const;
  void putOffset(std::int64_t value, const void* target, const char* name);
  std::int64_t innerOffset(const Region& top, const void* target, const WriterType* type);

  Layout layout_;
  IPlatformWriter* out_ = nullptr;
  bool failed_ = false;
  std::vector<Region> regions_;
  std::size_t collected_ = 0;  // regions whose pointers have been followed
  std::map<std::tuple<const void*, const WriterType*, std::uint64_t, std::uint64_t>, std::size_t> seen_;
  std::map<const WriterType*, TypeLayout> layouts_;
  std::vector<std::size_t> tops_;  // regions of their own, by native address
  std::vector<Block> blocks_;
  std::uint64_t dataStart_ = 0;
  std::uint64_t length_ = 0;
  std::uint64_t alignment_ = 1;
};

template <typename T>
void collectObject(WriterCore& w, const std::byte* o);
template <typename T>
void writeObject(WriterCore& w, const std::byte* o, std::uint64_t at);

template <typename U>
void collectPointer(WriterCore& w, const std::byte* field, std::uint64_t count, std::uint64_t room, bool counted) {
  const U* p;
  std::memcpy(&p, field, sizeof p);
  if (!p) return;
  if constexpr (std::is_same_v<U, char> || std::is_same_v<U, char16_t>) {
    if (!counted) {
      count = room = 1;
      while (p[count - 1] != 0) room = ++count;
    }
  }
  if (room) w.notePointer(p, count, writerTypeOf<U>(), room - count);
}

struct Collect : NoHooks {
  Collect(WriterCore& w, const std::byte* o) : w(w), o(o) {}
  template <typename B> void base(std::size_t at) { collectObject<B>(w, o + at); }
  template <typename M> void member(std::size_t at) { collectObject<M>(w, o + at); }
  template <typename U> void pointer(std::size_t at) { collectPointer<U>(w, o + at, 1, 1, false); }
  template <typename U, typename N>
  void counted(std::size_t at, std::size_t countAt, std::size_t roomAt) {
    N n, room;
    std::memcpy(&n, o + countAt, sizeof n);
    std::memcpy(&room, o + roomAt, sizeof room);
    if (n < 0 || room < n) {
      w.fail("image writer: a %s count above its room at %p", o, "counted()");
      return;
    }
    collectPointer<U>(w, o + at, static_cast<std::uint64_t>(n), static_cast<std::uint64_t>(room), true);
  }
  WriterCore& w;
  const std::byte* o;
};

template <typename T>
void collectObject(WriterCore& w, const std::byte* o) {
  if constexpr (std::is_pointer_v<T>) {
    collectPointer<std::remove_cv_t<std::remove_pointer_t<T>>>(w, o, 1, 1, false);
  } else if constexpr (CompiledType<T>) {
    Collect collect(w, o);
    walkFields<T>(collect);
  }
}

template <typename T>
struct Write : PlacedHooks<Write<T>> {
  Write(WriterCore& w, const std::byte* o, std::uint64_t at) : PlacedHooks<Write<T>>(w.layout()), w(w), o(o), at(at) {}

  template <typename M> void onBase(std::size_t n, std::uint64_t t) { writeObject<M>(w, o + n, at + t); }
  template <typename M> void onMember(std::size_t n, std::uint64_t t) { writeObject<M>(w, o + n, at + t); }
  template <typename U>
  void onPointer(std::size_t n, std::uint64_t t) {
    const void* p;
    std::memcpy(&p, o + n, sizeof p);
    w.putPointer(at + t, p, writerTypeOf<U>());
  }
  template <typename U, typename N>
  void onCounted(std::size_t n, std::uint64_t t, std::size_t countAt, std::size_t roomAt) {
    const void* p;
    N count, room;
    std::memcpy(&p, o + n, sizeof p);
    std::memcpy(&count, o + countAt, sizeof count);
    std::memcpy(&room, o + roomAt, sizeof room);
    w.putCounted(at + t, p, static_cast<std::uint64_t>(count), static_cast<std::uint64_t>(room), writerTypeOf<U>());
  }
  void onObject(std::size_t n, std::uint64_t t) {
    const void* p;
    std::memcpy(&p, o + n, sizeof p);
    w.putObjectPointer(at + t, p);
  }
  void onRuntime(std::size_t, std::uint64_t t) { w.putZeros(at + t, w.layout().pointerWidth); }
  // The data file that holds the image names what the slot refers to; a
  // value here would be an address of the writing process.
  void onKept(std::size_t n, std::uint64_t t) {
    static constexpr std::byte kEmpty[sizeof(void*)]{};
    if (std::memcmp(o + n, kEmpty, sizeof kEmpty) != 0) w.fail("image writer: a %s slot that is not empty at %p", o + n, "kept()");
    w.putZeros(at + t, w.layout().pointerWidth);
  }
  template <typename M>
  void onLeaf(std::size_t n, std::uint64_t t) {
    w.padTo(at + t);
    FieldTraitsCheck<M>::write(*reinterpret_cast<const M*>(o + n), w.layout().platform, w.out());
  }

  WriterCore& w;
  const std::byte* o;
  std::uint64_t at;
};

template <typename T>
void writeObject(WriterCore& w, const std::byte* o, std::uint64_t at) {
  if constexpr (std::is_pointer_v<T>) {
    const void* p;
    std::memcpy(&p, o, sizeof p);
    w.putPointer(at, p, writerTypeOf<std::remove_cv_t<std::remove_pointer_t<T>>>());
  } else if constexpr (CompiledType<T>) {
    Write<T> write(w, o, at);
    walkPlaced<T>(write);
  } else {
    w.padTo(at);
    FieldTraitsCheck<T>::write(*reinterpret_cast<const T*>(o), w.layout().platform, w.out());
  }
}

template <typename T>
std::int64_t locateIn(const Layout& layout, std::uint64_t inner, const WriterType* wanted);

template <typename T>
struct Locate : PlacedHooks<Locate<T>> {
  Locate(const Layout& layout, std::uint64_t inner, const WriterType* wanted)
      : PlacedHooks<Locate<T>>(layout), inner(inner), wanted(wanted) {}

  template <typename M>
  void sub(std::size_t n, std::uint64_t t) {
    if (found >= 0 || inner < n || inner >= n + sizeof(M)) return;
    if (inner == n && writerTypeOf<M>() == wanted) {
      found = static_cast<std::int64_t>(t);
      return;
    }
    std::int64_t in = locateIn<M>(this->placement_.layout(), inner - n, wanted);
    if (in >= 0) found = static_cast<std::int64_t>(t) + in;
  }
  template <typename M> void onBase(std::size_t n, std::uint64_t t) { sub<M>(n, t); }
  template <typename M> void onMember(std::size_t n, std::uint64_t t) { sub<M>(n, t); }
  template <typename U> void onPointer(std::size_t n, std::uint64_t t) { sub<U*>(n, t); }
  template <typename U, typename N> void onCounted(std::size_t n, std::uint64_t t, std::size_t, std::size_t) {
    sub<U*>(n, t);
  }
  template <typename M> void onLeaf(std::size_t n, std::uint64_t t) { sub<M>(n, t); }

  std::uint64_t inner;
  const WriterType* wanted;
  std::int64_t found = -1;
};

template <typename T>
std::int64_t locateIn(const Layout& layout, std::uint64_t inner, const WriterType* wanted) {
  if constexpr (CompiledType<T>) {
    Locate<T> locate(layout, inner, wanted);
    walkPlaced<T>(locate);
    return locate.found;
  } else if constexpr (std::is_pointer_v<T>) {
    return -1;
  } else {
    // Inside a leaf value: the bytes of raw data keep their order.
    return wanted && !wanted->typed ? static_cast<std::int64_t>(inner) : -1;
  }
}

template <typename T>
bool isExactType(const std::byte* o) {
  if constexpr (std::is_polymorphic_v<T>)
    return typeid(*reinterpret_cast<const T*>(o)) == typeid(T);
  else
    return true;
}

template <typename T>
const char* writerTypeName() {
  if constexpr (CompiledType<T>)
    return DescriptionOf<T>::kRttiName;
  else
    return typeid(T).name();
}

template <typename T>
bool writerNativeOk() {
  if constexpr (CompiledType<T>)
    return checkNativeLayout<T>();
  else
    return true;
}

template <typename T>
std::uint32_t writerRttiDef() {
  if constexpr (CompiledType<T> || std::is_pointer_v<T>)
    return rttiDefOf<T>();
  else
    return 0;
}

template <typename T>
const WriterType* writerTypeOf() {
  static const WriterType type{&writerRttiDef<T>,
                               CompiledType<T> || std::is_pointer_v<T>,
                               std::is_same_v<T, char> || std::is_same_v<T, char16_t>,
                               writerNativeOk<T>(),
                               sizeof(T),
                               &datacompile::layoutOf<T>,
                               &collectObject<T>,
                               &writeObject<T>,
                               &locateIn<T>,
                               &isExactType<T>,
                               writerTypeName<T>()};
  return &type;
}

}  // namespace detail

class ImageWriter {
 public:
  explicit ImageWriter(const Layout& layout = nativeLayout()) : core_(layout) {}

  // Adds count objects of T that lie one after another as top-level objects.
  template <typename T>
  void add(const T* objects, std::size_t count = 1) {
    static_assert(CompiledType<T> || std::is_pointer_v<T>, "images hold objects of compiled types");
    core_.addRoots(objects, count, detail::writerTypeOf<T>());
  }

  // Lays the image out and writes it into out; false (and reported) when the
  // objects cannot form an image.
  bool write(ImageBuffer& out);
  // The blob form: the image, then the root's offset in the last four bytes.
  template <typename T>
  bool writeBlob(ImageBuffer& out, const T* root) {
    return writeBlobAs(out, root, detail::writerTypeOf<T>());
  }
  // The stream form inside a section whose data starts at out's first byte:
  // the root offset at position rounded up to 4, then the image.
  template <typename T>
  bool writeStream(ImageBuffer& out, std::size_t position, const T* root) {
    return writeStreamAs(out, position, root, detail::writerTypeOf<T>());
  }

  // Where a native object lies in the written image; -1 when it is not in it.
  template <typename T>
  std::int64_t offsetOf(const T* object) {
    return core_.resolve(object, detail::writerTypeOf<T>());
  }
  std::size_t imageLength() const { return static_cast<std::size_t>(core_.length()); }

 private:
  bool writeBlobAs(ImageBuffer& out, const void* root, const detail::WriterType* type);
  bool writeStreamAs(ImageBuffer& out, std::size_t position, const void* root, const detail::WriterType* type);

  detail::WriterCore core_;
};

}  // namespace datacompile
