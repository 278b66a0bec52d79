#pragma once

#include <string>
#include <vector>

#include "setup/items/dlg_item.h"

namespace gsf2 {

// A Text variable that names a spline file, shown and edited in the spline viewer.
class DLG_ITEM_SPLINE : public DLG_ITEM_OF<DLG_ITEM_SPLINE, DLG_SPLINE> {
 public:
  static constexpr std::uint32_t kDefaultOptions = 0x3E;
  static constexpr std::uint32_t kUnsetColour = 0x01010101;

  using DLG_ITEM_OF::DLG_ITEM_OF;
  // A spline item cannot be an array.
  DLG_ITEM* CloneElement(int) const override { return nullptr; }
  std::uint32_t GetOptions() const { return own_.options; }
  std::uint32_t GetCreationFlags() const { return own_.creationFlags; }

 protected:
  bool ReadKeyword(const char* keyword, fs::FILE_TEXT_READER* reader) override;
  bool WriteKeywords(fs::FILE_TEXT_WRITER* writer) override;

 private:
  friend class DLG_ITEM_OF;
  struct Own {
    std::int32_t height = 400;
    std::uint32_t options = kDefaultOptions;
    std::uint32_t creationFlags = 16;
    std::string scaleBase;
    std::vector<std::string> references;
    bool fixWorld = false;
    float world[4] = {0, 0, 1, 1};
    float grid[2] = {-1, -1};
    std::uint32_t colours[6] = {kUnsetColour, kUnsetColour, kUnsetColour, kUnsetColour, kUnsetColour, kUnsetColour};
    char path[kPathCapacity] = {};
  } own_;
};

}  // namespace gsf2
