/*
 * Gives each spline test its own file system over a temporary folder, along with curves to save
 * and raw bytes to load. The tests take paths from at, hold curves in CurvePtr, and build tagged
 * files with TioBytes, which does not use the loader or saver and so can also produce broken ones.
 * Its headers nest: each open needs a close, which fills in the innermost end.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fs/drives/system.h"
#include "fs/tests/temp_dir.h"
#include "math/curve/curve.h"

// A file system over a fresh folder, and curves to save.
class SplineFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::System::Create(false));
    const char* roots[] = {root.path().c_str()};
    fs::System::MountDrives(roots);
  }
  void TearDown() override { fs::System::Destroy(); }

  std::string at(const std::string& name) const { return root / name; }
  int fileCount() const {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root.path())) files += entry.is_regular_file();
    return files;
  }

  // Being a member, it exists before SetUp and outlives TearDown, so the file system is destroyed
  // first.
  TempDir root;
};

// Owns a curve for the length of a test.
struct CurvePtr {
  explicit CurvePtr(curve::Curve* c = nullptr) : c(c) {}
  // Also runs for the null a failed load gives.
  ~CurvePtr() { curve::destroy(c); }
  CurvePtr(const CurvePtr&) = delete;
  CurvePtr& operator=(const CurvePtr&) = delete;
  curve::Curve* get() const { return c; }
  curve::Curve* operator->() const { return c; }
  curve::Curve* c;
};

inline curve::Curve* bezierCurve(const std::vector<curve::BezierKey2>& keys, std::int32_t pre, std::int32_t post) {
  curve::Curve* c = curve::create(curve::kBezier2, pre, post);
  for (std::size_t i = 0; i < keys.size(); ++i) curve::insertKey(c, &keys[i], static_cast<std::int32_t>(i));
  return c;
}

// Keys come in as HermiteKey whatever the kind; a kind with smaller keys, such as the 12 bytes of
// kPolynomial, relies on the leading type, time and value being laid out alike.
inline curve::Curve* timedCurve(std::uint32_t kind, const std::vector<curve::HermiteKey>& keys) {
  curve::Curve* c = curve::create(kind, curve::kHold, curve::kExtend);
  for (const curve::HermiteKey& k : keys) curve::insertKey(c, &k, -1);
  return c;
}

inline std::vector<std::uint8_t> keyBytes(const curve::Curve* c) {
  const auto* p = static_cast<const std::uint8_t*>(c->keys);
  return std::vector<std::uint8_t>(p, p + std::size_t(c->keyCount) * c->keySize);
}

// TIO elements as the format lays them out, little-endian: tag, absolute end,
// the value of a valued chunk, the payload. Ends are given or filled in.
class TioBytes {
 public:
  TioBytes& u8(std::uint8_t v) { return bytes_.push_back(v), *this; }
  TioBytes& u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
  TioBytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  TioBytes& f32(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    return u32(u);
  }
  TioBytes& text(const char* s) {
    for (const char* p = s; *p; ++p) u8(static_cast<std::uint8_t>(*p));
    // The ending zero is part of the payload: "Spline" takes 7 bytes.
    return u8(0);
  }
  // A header whose end is patched by close(); value only when given.
  TioBytes& open(std::uint16_t tag, const std::uint32_t* value = nullptr) {
    u16(tag);
    open_.push_back(bytes_.size());
    u32(0);
    if (value) u32(*value);
    return *this;
  }
  // Patches the innermost open header with the offset just past the last byte so far, counted from
  // the start of the file: a lone dword ends at 10. Calling it with nothing open is undefined, as
  // back needs an element.
  TioBytes& close() {
    std::size_t at = open_.back();
    open_.pop_back();
    auto end = static_cast<std::uint32_t>(bytes_.size());
    for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<std::uint8_t>(end >> (8 * i));
    return *this;
  }
  TioBytes& dword(std::uint16_t tag, std::uint32_t v) { return open(tag).u32(v).close(); }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::string str() const { return std::string(bytes_.begin(), bytes_.end()); }

 private:
  std::vector<std::uint8_t> bytes_;
  std::vector<std::size_t> open_;
};
