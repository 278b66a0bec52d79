#pragma once

#include <cstddef>
#include <cstdint>

namespace game {

struct DisplayMode {
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t format;
  std::uint32_t refreshRate;
};

// The display modes the settings offer: at least 640 × 480, sorted by width,
// height and refresh rate, one of each such triple, with a "%dx%d" text per
// mode. Built once; at most 256 of each.
class ResolutionList {
 public:
  static constexpr std::uint32_t kCapacity = 256;
  static constexpr std::uint32_t kMinWidth = 640;
  static constexpr std::uint32_t kMinHeight = 480;
  // "%dx%d" of any two 32-bit numbers with its terminator.
  static constexpr std::size_t kTextCapacity = 24;

  void build(const DisplayMode* modes, std::uint32_t count);

  std::uint32_t modeCount() const { return modeCount_; }
  // The mode's size; mode 0's when the index is past the end (zero without modes).
  void modeSize(std::uint32_t index, std::uint32_t& width, std::uint32_t& height) const;
  const DisplayMode& mode(std::uint32_t index) const { return modes_[index]; }
  std::uint32_t textCount() const { return textCount_; }
  // Null past the end.
  const char* text(std::uint32_t index) const { return index < textCount_ ? texts_[index] : nullptr; }

 private:
  DisplayMode modes_[kCapacity] = {};
  std::uint32_t modeCount_ = 0;
  char texts_[kCapacity][kTextCapacity] = {};
  std::uint32_t textCount_ = 0;
};

}  // namespace game
