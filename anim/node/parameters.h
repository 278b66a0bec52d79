#pragma once

#include <cstdint>
#include <tuple>
#include <type_traits>

#include "datacompile/cstl/compiled_arrays.h"
#include "datacompile/image/create_context.h"
#include "datacompile/image/type_checks.h"
#include "datacompile/type/describe.h"

// The settings of the nodes: named values held by a network, and accessors
// that read a setting either as a constant or from one of those values.
namespace anim {

// An owned copy of a text, or null.
class StringWrapper {
 public:
  static constexpr const char* kRttiName = "anim::StringWrapper";
  template <typename F>
  static void fields(F& f) {
    f(&StringWrapper::text_);
  }

  StringWrapper() = default;
  explicit StringWrapper(const char* text);
  StringWrapper(const StringWrapper& other);
  StringWrapper& operator=(const StringWrapper& other);
  ~StringWrapper();

  const char* c_str() const { return text_; }

 private:
  void assign(const char* text);
  char* text_ = nullptr;
};

// Count and room of one of a holder's two arrays: the shared compiled array.
template <typename T>
using HolderArray = datacompile::ArrayDynamicBase<T>;

// Names and values of one type, filled while a network is built.
template <typename T>
class ParameterHolder {
 public:
  static constexpr const char* kRttiName = "anim::ParameterHolder";
  using RttiArguments = std::tuple<T>;
  template <typename F>
  static void fields(F& f) {
    f(&ParameterHolder::names_, &ParameterHolder::values_, &ParameterHolder::count_);
  }
  // Both arrays hold the count.
  static bool checkLinks(const ParameterHolder& h);
  static constexpr std::uint32_t ParameterHolder::*countField() { return &ParameterHolder::count_; }

  static constexpr std::uint32_t kNotFound = 0xFFFFFFFFu;

  explicit ParameterHolder(std::uint32_t capacity);
  ~ParameterHolder();
  ParameterHolder(const ParameterHolder&) = delete;
  ParameterHolder& operator=(const ParameterHolder&) = delete;

  // False when full; duplicates are not looked for.
  bool add(const char* name, const T& value);
  bool addIfAbsent(const char* name, const T& value);
  // Exact, case-sensitive comparison; kNotFound when absent.
  std::uint32_t find(const char* name) const;
  bool get(std::uint32_t index, T& out) const;
  bool get(const char* name, T& out) const { return get(find(name), out); }
  // Drops the room past the count.
  void compact();

  std::uint32_t count() const { return count_; }
  std::uint32_t capacity() const { return values_ ? values_->capacity : 0; }
  const char* name(std::uint32_t index) const { return index < count_ ? names_->items[index].c_str() : nullptr; }
  // Live storage of value index (index below the count).
  T& value(std::uint32_t index) { return values_->items[index]; }
  const T& value(std::uint32_t index) const { return values_->items[index]; }
  bool set(std::uint32_t index, const T& value);

 private:
  bool allocate(std::uint32_t capacity);
  void release();

  HolderArray<StringWrapper>* names_ = nullptr;
  HolderArray<T>* values_ = nullptr;
  std::uint32_t count_ = 0;
};

extern template class ParameterHolder<float>;
extern template class ParameterHolder<unsigned int>;
extern template class ParameterHolder<StringWrapper>;

// The parameters of one network: floats, texts and unsigned integers.
class GlobalParameterHolder {
 public:
  static constexpr const char* kRttiName = "anim::GlobalParameterHolder";
  template <typename F>
  static void fields(F& f) {
    f(&GlobalParameterHolder::floats_, &GlobalParameterHolder::strings_, &GlobalParameterHolder::unsigned_);
  }

  // Three holders of capacity entries each.
  explicit GlobalParameterHolder(std::uint32_t capacity);
  // Takes the three.
  GlobalParameterHolder(ParameterHolder<float>* floats, ParameterHolder<StringWrapper>* strings,
                        ParameterHolder<unsigned int>* unsignedInts)
      : floats_(floats), strings_(strings), unsigned_(unsignedInts) {}
  ~GlobalParameterHolder();
  GlobalParameterHolder(const GlobalParameterHolder&) = delete;
  GlobalParameterHolder& operator=(const GlobalParameterHolder&) = delete;

  ParameterHolder<float>* floats() const { return floats_; }
  ParameterHolder<StringWrapper>* strings() const { return strings_; }
  ParameterHolder<unsigned int>* unsignedInts() const { return unsigned_; }
  void compact();

 private:
  ParameterHolder<float>* floats_ = nullptr;
  ParameterHolder<StringWrapper>* strings_ = nullptr;
  ParameterHolder<unsigned int>* unsigned_ = nullptr;
};

// A node setting: a constant, or the value of one parameter read at each use.
template <typename T>
class Accessor {
 public:
  static constexpr const char* kRttiName = "anim::Accessor";
  using RttiArguments = std::tuple<T>;
  template <typename F>
  static void fields(F& f) {
    f(&Accessor::pair_, &Accessor::default_, &Accessor::bound_);
  }
  // A bound setting names a value its holder has: reading does not check.
  static bool checkLinks(const Accessor& a) {
    if (!a.bound_) return true;
    const std::byte* holder = datacompile::storedTarget(a.pair_.holder);
    return holder && a.pair_.index < datacompile::storedField(holder, ParameterHolder<T>::countField());
  }

  struct _Pair {
    static constexpr const char* kRttiName = "anim::Accessor::_Pair";
    using RttiArguments = std::tuple<T>;
    template <typename F>
    static void fields(F& f) {
      f(&_Pair::holder, &_Pair::index);
    }
    ParameterHolder<T>* holder = nullptr;
    std::uint32_t index = 0;
  };

  Accessor() = default;
  explicit Accessor(T value) : default_(value) {}
  // Bound only when the holder has a value at index; otherwise the default.
  Accessor(ParameterHolder<T>* holder, std::uint32_t index, T value, bool bound) : default_(value) {
    if (bound && holder && index < holder->count()) {
      pair_ = _Pair{holder, index};
      bound_ = 1;
    }
  }

  T value() const { return bound_ ? pair_.holder->value(pair_.index) : default_; }
  // Writes the bound parameter, or the default when unbound.
  void set(T v) {
    if (bound_)
      pair_.holder->value(pair_.index) = v;
    else
      default_ = v;
  }
  bool bound() const { return bound_ != 0; }
  ParameterHolder<T>* holder() const { return pair_.holder; }
  std::uint32_t index() const { return pair_.index; }
  T defaultValue() const { return default_; }

 private:
  _Pair pair_;
  T default_{};
  std::uint8_t bound_ = 0;
};

// The copy of a holder in a context: found there, or made with room for
// its count and filled in order.
template <typename T>
ParameterHolder<T>* cloneHolder(ParameterHolder<T>* holder, datacompile::CreateContext& context) {
  if (!holder) return nullptr;
  if (void* found = context.findInstance(holder)) return static_cast<ParameterHolder<T>*>(found);
  auto* copy = new ParameterHolder<T>(holder->count());
  context.registerInstance(holder, copy);
  for (std::uint32_t i = 0; i < holder->count(); ++i) copy->add(holder->name(i), holder->value(i));
  return copy;
}

// The copy of an accessor in a context; the copy keeps the range check.
template <typename T>
Accessor<T> cloneAccessor(const Accessor<T>& a, datacompile::CreateContext& context) {
  if (!a.bound()) return Accessor<T>(a.defaultValue());
  return Accessor<T>(cloneHolder(a.holder(), context), a.index(), a.defaultValue(), true);
}

}  // namespace anim
