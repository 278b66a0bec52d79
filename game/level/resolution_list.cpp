/*
 * Filters, sorts and thins out the given display modes, then writes one text for each mode that is
 * left.
 */
#include "game/level/resolution_list.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

namespace game {

void ResolutionList::build(const DisplayMode* modes, std::uint32_t count) {
  modeCount_ = 0;
  textCount_ = 0;
  // The capacity applies before duplicates go, so repeated modes use up room here too.
  for (std::uint32_t i = 0; i < count && modeCount_ < kCapacity; ++i)
    if (modes[i].width >= kMinWidth && modes[i].height >= kMinHeight) modes_[modeCount_++] = modes[i];
  auto key = [](const DisplayMode& m) { return std::make_tuple(m.width, m.height, m.refreshRate); };
  std::stable_sort(modes_, modes_ + modeCount_,
                   [&](const DisplayMode& a, const DisplayMode& b) { return key(a) < key(b); });
  // unique compares neighbours only, so it needs the sort by the same key. The format is not in
  // the key; as the sort is stable, the first mode given of each triple stays.
  DisplayMode* end = std::unique(modes_, modes_ + modeCount_,
                                 [&](const DisplayMode& a, const DisplayMode& b) { return key(a) == key(b); });
  modeCount_ = static_cast<std::uint32_t>(end - modes_);
  for (std::uint32_t i = 0; i < modeCount_ && textCount_ < kCapacity; ++i)
    std::snprintf(texts_[textCount_++], kTextCapacity, "%dx%d", static_cast<int>(modes_[i].width),
                  static_cast<int>(modes_[i].height));
}

void ResolutionList::modeSize(std::uint32_t index, std::uint32_t& width, std::uint32_t& height) const {
  if (index >= modeCount_) index = 0;
  width = modeCount_ ? modes_[index].width : 0;
  height = modeCount_ ? modes_[index].height : 0;
}

}  // namespace game
