#pragma once

#include <array>
#include <cstdint>
#include <new>
#include <vector>

namespace fs {
class FILE_TEXT_READER;
class FILE_TEXT_WRITER;
}  // namespace fs

// The typed variables of a setup file's Setup section. A variable holds one
// value or an array of up to kMaxElements; it keeps only the elements it has.
namespace gsf2 {

enum VAR_TYPE : int {
  VAR_TYPE_BOOL = 1,
  VAR_TYPE_INT = 2,
  VAR_TYPE_FLOAT = 3,
  VAR_TYPE_TEXT = 4,
  VAR_TYPE_R2DV = 5,
  VAR_TYPE_R3DV = 6,
  VAR_TYPE_ARGB = 7,
  VAR_TYPE_RECT = 8,
  VAR_TYPE_FILE = 9,
};

constexpr int kMaxElements = 1024;
constexpr int kNameCapacity = 128;
// Longest text element plus its terminator.
constexpr int kTextCapacity = 1024;
constexpr int kPathCapacity = 260;

using R2DV = std::array<float, 2>;
using R3DV = std::array<float, 3>;
// The four numbers in the order the file gives them.
using RECT = std::array<float, 4>;
using PATH = std::array<char, kPathCapacity>;

class VAR_DESCRIPTOR {
 public:
  // count -1 is a single value, 1 to kMaxElements an array. The name is cut
  // at 127 characters; null leaves it empty.
  VAR_DESCRIPTOR(const char* name, int count);
  // The name, count and noValue of another variable, without its values.
  explicit VAR_DESCRIPTOR(const VAR_DESCRIPTOR* other);
  VAR_DESCRIPTOR(const VAR_DESCRIPTOR&) = delete;
  VAR_DESCRIPTOR& operator=(const VAR_DESCRIPTOR&) = delete;
  virtual ~VAR_DESCRIPTOR() = default;

  virtual int GetType() const = 0;
  // One element's value at the reader's position; false when it could not be read.
  virtual bool Read(fs::FILE_TEXT_READER* reader, int index) = 0;
  virtual bool Write(fs::FILE_TEXT_WRITER* writer, int index) const = 0;
  // Same kind, name, count and values; noValue cleared. Null when memory runs out.
  virtual VAR_DESCRIPTOR* Clone() const = 0;

  const char* GetName() const { return name_; }
  int GetCount() const { return count_; }
  bool HasNoValue() const { return noValue_ != 0; }
  void SetNoValue(bool on) { noValue_ = on ? 1 : 0; }
  // Index -1 reaches a single value; an array takes 0 to count-1.
  bool IsValidIndex(int index) const;

 protected:
  // The number of elements a variable of this count stores.
  static std::size_t storedElements(int count);
  // The element an index reaches, or -1 when the index rule refuses it.
  int slotOf(int index) const;

 private:
  char name_[kNameCapacity] = {};
  std::int32_t count_ = -1;
  std::int32_t noValue_ = 0;
};

// The storage and accessors the plain kinds share: values copied in and out.
template <class Derived, class T, int kType>
class VAR_DESCRIPTOR_PLAIN : public VAR_DESCRIPTOR {
 public:
  VAR_DESCRIPTOR_PLAIN(const char* name, int count)
      : VAR_DESCRIPTOR(name, count), values_(storedElements(count)) {}
  // Name, count and noValue of another variable; the values start zeroed.
  explicit VAR_DESCRIPTOR_PLAIN(const VAR_DESCRIPTOR* other)
      : VAR_DESCRIPTOR(other), values_(storedElements(other->GetCount())) {}

  int GetType() const override { return kType; }
  bool Get(int index, T* out) const {
    int slot = slotOf(index);
    if (slot < 0 || !out) return false;
    *out = values_[slot];
    return true;
  }
  bool Set(int index, const T& value) {
    int slot = slotOf(index);
    if (slot < 0) return false;
    values_[slot] = value;
    return true;
  }
  VAR_DESCRIPTOR* Clone() const override {
    Derived* copy = new (std::nothrow) Derived(GetName(), GetCount());
    if (copy) copy->values_ = values_;
    return copy;
  }

 protected:
  std::vector<T> values_;
};

class VAR_DESCRIPTOR_BOOL : public VAR_DESCRIPTOR_PLAIN<VAR_DESCRIPTOR_BOOL, std::uint8_t, VAR_TYPE_BOOL> {
 public:
  using VAR_DESCRIPTOR_PLAIN::VAR_DESCRIPTOR_PLAIN;
  bool Read(fs::FILE_TEXT_READER* reader, int index) override;
  bool Write(fs::FILE_TEXT_WRITER* writer, int index) const override;
};

class VAR_DESCRIPTOR_INT : public VAR_DESCRIPTOR_PLAIN<VAR_DESCRIPTOR_INT, std::int32_t, VAR_TYPE_INT> {
 public:
  using VAR_DESCRIPTOR_PLAIN::VAR_DESCRIPTOR_PLAIN;
  bool Read(fs::FILE_TEXT_READER* reader, int index) override;
  bool Write(fs::FILE_TEXT_WRITER* writer, int index) const override;
};

class VAR_DESCRIPTOR_FLOAT : public VAR_DESCRIPTOR_PLAIN<VAR_DESCRIPTOR_FLOAT, float, VAR_TYPE_FLOAT> {
 public:
  using VAR_DESCRIPTOR_PLAIN::VAR_DESCRIPTOR_PLAIN;
  bool Read(fs::FILE_TEXT_READER* reader, int index) override;
  bool Write(fs::FILE_TEXT_WRITER* writer, int index) const override;
};

// The kinds written as "{a, b, ...}" of floats.
template <class Derived, std::size_t N, int kType>
class VAR_DESCRIPTOR_FLOATS : public VAR_DESCRIPTOR_PLAIN<Derived, std::array<float, N>, kType> {
 public:
  using VAR_DESCRIPTOR_PLAIN<Derived, std::array<float, N>, kType>::VAR_DESCRIPTOR_PLAIN;
  bool Read(fs::FILE_TEXT_READER* reader, int index) override;
  bool Write(fs::FILE_TEXT_WRITER* writer, int index) const override;
};

class VAR_DESCRIPTOR_R2DV;
class VAR_DESCRIPTOR_R3DV;
class VAR_DESCRIPTOR_RECT;
extern template class VAR_DESCRIPTOR_FLOATS<VAR_DESCRIPTOR_R2DV, 2, VAR_TYPE_R2DV>;
extern template class VAR_DESCRIPTOR_FLOATS<VAR_DESCRIPTOR_R3DV, 3, VAR_TYPE_R3DV>;
extern template class VAR_DESCRIPTOR_FLOATS<VAR_DESCRIPTOR_RECT, 4, VAR_TYPE_RECT>;

class VAR_DESCRIPTOR_R2DV : public VAR_DESCRIPTOR_FLOATS<VAR_DESCRIPTOR_R2DV, 2, VAR_TYPE_R2DV> {
 public:
  using VAR_DESCRIPTOR_FLOATS::VAR_DESCRIPTOR_FLOATS;
};

class VAR_DESCRIPTOR_R3DV : public VAR_DESCRIPTOR_FLOATS<VAR_DESCRIPTOR_R3DV, 3, VAR_TYPE_R3DV> {
 public:
  using VAR_DESCRIPTOR_FLOATS::VAR_DESCRIPTOR_FLOATS;
};

// Alpha in bits 24-31, red 16-23, green 8-15, blue 0-7.
class VAR_DESCRIPTOR_ARGB : public VAR_DESCRIPTOR_PLAIN<VAR_DESCRIPTOR_ARGB, std::uint32_t, VAR_TYPE_ARGB> {
 public:
  using VAR_DESCRIPTOR_PLAIN::VAR_DESCRIPTOR_PLAIN;
  bool Read(fs::FILE_TEXT_READER* reader, int index) override;
  bool Write(fs::FILE_TEXT_WRITER* writer, int index) const override;
};

class VAR_DESCRIPTOR_RECT : public VAR_DESCRIPTOR_FLOATS<VAR_DESCRIPTOR_RECT, 4, VAR_TYPE_RECT> {
 public:
  using VAR_DESCRIPTOR_FLOATS::VAR_DESCRIPTOR_FLOATS;
};

// Each element owns its string (null until set).
class VAR_DESCRIPTOR_TEXT : public VAR_DESCRIPTOR {
 public:
  VAR_DESCRIPTOR_TEXT(const char* name, int count);
  explicit VAR_DESCRIPTOR_TEXT(const VAR_DESCRIPTOR* other);
  ~VAR_DESCRIPTOR_TEXT() override;

  int GetType() const override { return VAR_TYPE_TEXT; }
  bool Read(fs::FILE_TEXT_READER* reader, int index) override;
  // An element holding no string is written as "".
  bool Write(fs::FILE_TEXT_WRITER* writer, int index) const override;
  VAR_DESCRIPTOR* Clone() const override;

  // The stored string itself (null when unset).
  bool Get(int index, const char** out) const;
  // Stores a copy; false when the text is longer than kTextCapacity - 1 or
  // memory runs out, leaving the element as it was. Null clears the element.
  bool Set(int index, const char* text);

 private:
  std::vector<char*> values_;
};

class VAR_DESCRIPTOR_FILE : public VAR_DESCRIPTOR {
 public:
  VAR_DESCRIPTOR_FILE(const char* name, int count);
  explicit VAR_DESCRIPTOR_FILE(const VAR_DESCRIPTOR* other);

  int GetType() const override { return VAR_TYPE_FILE; }
  bool Read(fs::FILE_TEXT_READER* reader, int index) override;
  bool Write(fs::FILE_TEXT_WRITER* writer, int index) const override;
  VAR_DESCRIPTOR* Clone() const override;

  // Copies at most 259 characters into a buffer of kPathCapacity and ends it.
  bool Get(int index, char* out) const;
  // Keeps at most 259 characters; null empties the element.
  bool Set(int index, const char* path);

 private:
  std::vector<PATH> values_;
};

// A new variable of the kind the type code names, or null for an unknown code.
VAR_DESCRIPTOR* CreateVariable(int type, const char* name, int count);

}  // namespace gsf2
