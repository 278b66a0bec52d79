/*
 * Holds named values in parallel arrays, one holder per value type, and the owned texts used for
 * names and string values. add fills the arrays in order, find turns a name into an index, and get
 * and set work by index. Entries are not removed singly, so an index stays valid, even through
 * compact, which swaps the arrays for ones of exact size.
 */
#include "anim/node/parameters.h"

#include <cstring>
#include <new>

#include "datacompile/block/block.h"

namespace anim {

namespace {
constexpr std::size_t kTextAlignment = 16;
}

StringWrapper::StringWrapper(const char* text) { assign(text); }
StringWrapper::StringWrapper(const StringWrapper& other) { assign(other.text_); }

StringWrapper& StringWrapper::operator=(const StringWrapper& other) {
  if (this != &other) assign(other.text_);
  return *this;
}

StringWrapper::~StringWrapper() { assign(nullptr); }

// Copies before freeing, so text may point into the old text_. Null or a failed allocation leaves
// text_ null; a text of 3 characters takes 4 bytes with its terminator.
void StringWrapper::assign(const char* text) {
  char* copy = nullptr;
  if (text) {
    std::size_t n = std::strlen(text) + 1;
    copy = static_cast<char*>(datacompile::allocBlockAligned(kTextAlignment, n));
    if (copy) std::memcpy(copy, text, n);
  }
  if (text_) datacompile::freeBlockAligned(text_);
  text_ = copy;
}

template <typename T>
bool ParameterHolder<T>::checkLinks(const ParameterHolder& h) {
  // An empty holder passes even without arrays; otherwise count_ must fit both capacities, since
  // lookups index up to it.
  if (h.count_ == 0) return true;
  const std::byte* names = datacompile::storedTarget(h.names_);
  const std::byte* values = datacompile::storedTarget(h.values_);
  return names && values && h.count_ <= datacompile::storedField(names, &HolderArray<StringWrapper>::capacity) &&
         h.count_ <= datacompile::storedField(values, &HolderArray<T>::capacity);
}

template <typename T>
ParameterHolder<T>::ParameterHolder(std::uint32_t capacity) {
  allocate(capacity);
}

template <typename T>
ParameterHolder<T>::~ParameterHolder() {
  release();
}

template <typename T>
bool ParameterHolder<T>::allocate(std::uint32_t capacity) {
  auto* names = new (std::nothrow) HolderArray<StringWrapper>;
  auto* values = new (std::nothrow) HolderArray<T>;
  StringWrapper* nameItems = capacity ? new (std::nothrow) StringWrapper[capacity] : nullptr;
  T* valueItems = capacity ? new (std::nothrow) T[capacity]() : nullptr;
  // All or nothing: one failure frees the rest and leaves names_, values_ and count_ as they were,
  // which compact relies on. Capacity 0 is no failure; its items are just null.
  if (!names || !values || (capacity && (!nameItems || !valueItems))) {
    delete names;
    delete values;
    delete[] nameItems;
    delete[] valueItems;
    return false;
  }
  names->capacity = values->capacity = capacity;
  names->items = nameItems;
  values->items = valueItems;
  names_ = names;
  values_ = values;
  return true;
}

template <typename T>
void ParameterHolder<T>::release() {
  if (names_) delete[] names_->items;
  if (values_) delete[] values_->items;
  delete names_;
  delete values_;
  names_ = nullptr;
  values_ = nullptr;
  count_ = 0;
}

template <typename T>
bool ParameterHolder<T>::add(const char* name, const T& value) {
  // allocate sets both arrays with one capacity, so testing values_ covers names_ too.
  if (!values_ || count_ >= values_->capacity) return false;
  values_->items[count_] = value;
  names_->items[count_] = StringWrapper(name);
  ++count_;
  return true;
}

template <typename T>
bool ParameterHolder<T>::addIfAbsent(const char* name, const T& value) {
  // False means that the name exists, and its value is kept, or that the holder is full. A null
  // name always counts as absent.
  return find(name) == kNotFound && add(name, value);
}

template <typename T>
std::uint32_t ParameterHolder<T>::find(const char* name) const {
  // The first of several equal names wins. kNotFound fails the range check in get, so a missed
  // lookup can be passed straight on.
  if (!name) return kNotFound;
  for (std::uint32_t i = 0; i < count_; ++i) {
    const char* n = names_->items[i].c_str();
    if (n && std::strcmp(n, name) == 0) return i;
  }
  return kNotFound;
}

template <typename T>
bool ParameterHolder<T>::get(std::uint32_t index, T& out) const {
  if (index >= count_) return false;
  out = values_->items[index];
  return true;
}

template <typename T>
bool ParameterHolder<T>::set(std::uint32_t index, const T& value) {
  if (index >= count_) return false;
  values_->items[index] = value;
  return true;
}

template <typename T>
void ParameterHolder<T>::compact() {
  // Room for 64 with 5 entries becomes room for 5. References from value() dangle afterwards,
  // while bound accessors survive, as they keep the holder and an index.
  if (!values_ || values_->capacity == count_) return;
  HolderArray<StringWrapper>* oldNames = names_;
  HolderArray<T>* oldValues = values_;
  std::uint32_t n = count_;
  names_ = nullptr;
  values_ = nullptr;
  if (!allocate(n)) {
    // Keeps the larger arrays rather than losing the entries.
    names_ = oldNames;
    values_ = oldValues;
    return;
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    names_->items[i] = oldNames->items[i];
    values_->items[i] = oldValues->items[i];
  }
  delete[] oldNames->items;
  delete[] oldValues->items;
  delete oldNames;
  delete oldValues;
}

template class ParameterHolder<float>;
template class ParameterHolder<unsigned int>;
template class ParameterHolder<StringWrapper>;

GlobalParameterHolder::GlobalParameterHolder(std::uint32_t capacity)
    : floats_(new ParameterHolder<float>(capacity)),
      strings_(new ParameterHolder<StringWrapper>(capacity)),
      unsigned_(new ParameterHolder<unsigned int>(capacity)) {}

GlobalParameterHolder::~GlobalParameterHolder() {
  delete floats_;
  delete strings_;
  delete unsigned_;
}

// The three holders must be present, as none is checked for null.
void GlobalParameterHolder::compact() {
  floats_->compact();
  strings_->compact();
  unsigned_->compact();
}

}  // namespace anim
