#pragma once

#include <memory>
#include <string>
#include <vector>

#include "setup/items/dlg_item.h"

// The combo boxes, the slider, the colour editor and the browse fields.
namespace gsf2 {

// A combo kind's entries; element copies and copies into other dialogs share them.
struct DLG_STRING_ENTRY {
  std::string text;
  std::int32_t value = 0;
};
using DLG_STRING_LIST = std::shared_ptr<std::vector<DLG_STRING_ENTRY>>;

class DLG_ITEM_COMBO_TEXT : public DLG_ITEM_OF<DLG_ITEM_COMBO_TEXT, DLG_COMBO_TEXT> {
 public:
  using DLG_ITEM_OF::DLG_ITEM_OF;
  int GetEntryCount() const { return own_.list ? static_cast<int>(own_.list->size()) : 0; }

 protected:
  bool ReadKeyword(const char* keyword, fs::FILE_TEXT_READER* reader) override;
  bool WriteKeywords(fs::FILE_TEXT_WRITER* writer) override;

 private:
  friend class DLG_ITEM_OF;
  struct Own {
    DLG_STRING_LIST list;
    std::int32_t maxLength = 0;
  } own_;
};

class DLG_ITEM_COMBO_LIST : public DLG_ITEM_OF<DLG_ITEM_COMBO_LIST, DLG_COMBO_LIST> {
 public:
  using DLG_ITEM_OF::DLG_ITEM_OF;

 protected:
  bool ReadKeyword(const char* keyword, fs::FILE_TEXT_READER* reader) override;
  bool WriteKeywords(fs::FILE_TEXT_WRITER* writer) override;

 private:
  friend class DLG_ITEM_OF;
  struct Own {
    DLG_STRING_LIST list;
  } own_;
};

// An edit with the number and a track bar; in float mode the track bar's
// integer range maps linearly onto the float range.
class DLG_ITEM_SLIDER : public DLG_ITEM_OF<DLG_ITEM_SLIDER, DLG_SLIDER> {
 public:
  using DLG_ITEM_OF::DLG_ITEM_OF;

 protected:
  bool ReadKeyword(const char* keyword, fs::FILE_TEXT_READER* reader) override;
  bool WriteKeywords(fs::FILE_TEXT_WRITER* writer) override;

 private:
  friend class DLG_ITEM_OF;
  struct Own {
    bool floatMode = false;
    std::int32_t intRange[2] = {0, 100};
    float floatRange[2] = {0.0f, 1.0f};
  } own_;
};

// The colour as decimal components (alpha with "AlphaSpin"), a swatch and "Choose...".
class DLG_ITEM_EDIT_COLOR : public DLG_ITEM_OF<DLG_ITEM_EDIT_COLOR, DLG_EDIT_COLOR> {
 public:
  using DLG_ITEM_OF::DLG_ITEM_OF;

 protected:
  bool ReadKeyword(const char* keyword, fs::FILE_TEXT_READER* reader) override;
  bool WriteKeywords(fs::FILE_TEXT_WRITER* writer) override;

 private:
  friend class DLG_ITEM_OF;
  struct Own {
    bool spin = false;
    bool alphaSpin = false;
    bool alphaSlider = false;
  } own_;
};

// A path edit with a "..." button; kFolder picks folders, else files.
template <int kKind>
class DLG_ITEM_BROWSE : public DLG_ITEM_OF<DLG_ITEM_BROWSE<kKind>, kKind> {
  using Base = DLG_ITEM_OF<DLG_ITEM_BROWSE<kKind>, kKind>;

 public:
  static constexpr bool kFolder = kKind == DLG_EDIT_PATH_BROWSE;
  struct Extension {
    std::string pattern;
    std::string description;
  };

  using Base::Base;
  // A copy into another dialog starts without a default path.
  DLG_ITEM* CloneInto(DIALOG_SECTION* dialog) const override;
  const char* GetDefaultPath() const { return own_.defaultPath; }
  bool IsSaveMode() const { return own_.save; }

 protected:
  bool ReadKeyword(const char* keyword, fs::FILE_TEXT_READER* reader) override;
  bool WriteKeywords(fs::FILE_TEXT_WRITER* writer) override;

 private:
  friend Base;
  struct Own {
    std::shared_ptr<std::vector<Extension>> extensions;
    char defaultPath[kPathCapacity] = {};
    bool save = false;
  } own_;
};

using DLG_ITEM_EDIT_FILE_BROWSE = DLG_ITEM_BROWSE<DLG_EDIT_FILE_BROWSE>;
using DLG_ITEM_EDIT_PATH_BROWSE = DLG_ITEM_BROWSE<DLG_EDIT_PATH_BROWSE>;
extern template class DLG_ITEM_BROWSE<DLG_EDIT_FILE_BROWSE>;
extern template class DLG_ITEM_BROWSE<DLG_EDIT_PATH_BROWSE>;

}  // namespace gsf2
