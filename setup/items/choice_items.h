#pragma once

#include <memory>
#include <string>
#include <vector>

#include "setup/items/dlg_item.h"
#include "setup/toolkit/file_filter.h"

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
  static constexpr int kTextCapacity = 1024;

  using DLG_ITEM_OF::DLG_ITEM_OF;
  bool CreateControls(DLG_CREATE_CONTEXT& context) override;
  bool OnMessage(wcc::WindowHandle window, platform::ui::Event& event) override;
  bool MoveControls(wcc::WindowHandle window, int x) override;
  bool LoadValue(const GSF_FILE* file) override;
  bool StoreValue(GSF_FILE* file) override;
  bool NotifyChange(const GSF_FILE* file) override;
  void Disable() override;
  int GetEntryCount() const { return own_.list ? static_cast<int>(own_.list->size()) : 0; }
  wcc::WindowHandle GetCombo() const { return combo_; }

 protected:
  bool ReadKeyword(const char* keyword, fs::FILE_TEXT_READER* reader) override;
  bool WriteKeywords(fs::FILE_TEXT_WRITER* writer) override;

 private:
  friend class DLG_ITEM_OF;
  struct Own {
    DLG_STRING_LIST list;
    std::int32_t maxLength = 0;
  } own_;
  wcc::WindowHandle combo_ = 0;
};

class DLG_ITEM_COMBO_LIST : public DLG_ITEM_OF<DLG_ITEM_COMBO_LIST, DLG_COMBO_LIST> {
 public:
  using DLG_ITEM_OF::DLG_ITEM_OF;
  bool CreateControls(DLG_CREATE_CONTEXT& context) override;
  bool OnMessage(wcc::WindowHandle window, platform::ui::Event& event) override;
  bool MoveControls(wcc::WindowHandle window, int x) override;
  bool LoadValue(const GSF_FILE* file) override;
  bool StoreValue(GSF_FILE* file) override;
  bool NotifyChange(const GSF_FILE* file) override;
  void Disable() override;
  wcc::WindowHandle GetCombo() const { return combo_; }

 protected:
  bool ReadKeyword(const char* keyword, fs::FILE_TEXT_READER* reader) override;
  bool WriteKeywords(fs::FILE_TEXT_WRITER* writer) override;

 private:
  friend class DLG_ITEM_OF;
  struct Own {
    DLG_STRING_LIST list;
  } own_;
  wcc::WindowHandle combo_ = 0;
};

// An edit with the number and a track bar; in float mode the track bar's
// integer range maps linearly onto the float range.
class DLG_ITEM_SLIDER : public DLG_ITEM_OF<DLG_ITEM_SLIDER, DLG_SLIDER> {
 public:
  using DLG_ITEM_OF::DLG_ITEM_OF;
  bool CreateControls(DLG_CREATE_CONTEXT& context) override;
  bool OnMessage(wcc::WindowHandle window, platform::ui::Event& event) override;
  bool MoveControls(wcc::WindowHandle window, int x) override;
  bool LoadValue(const GSF_FILE* file) override;
  bool StoreValue(GSF_FILE* file) override;
  bool NotifyChange(const GSF_FILE* file) override;
  void Disable() override;
  wcc::WindowHandle GetEdit() const { return edit_; }
  wcc::WindowHandle GetTrackBar() const { return trackBar_; }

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
  // The track bar's position for the edit's text.
  void followText();
  wcc::WindowHandle edit_ = 0;
  wcc::WindowHandle trackBar_ = 0;
  int editWidth_ = 0;
  bool updating_ = false;
};

// The colour as decimal components (alpha with "AlphaSpin"), a swatch and "Choose...".
class DLG_ITEM_EDIT_COLOR : public DLG_ITEM_OF<DLG_ITEM_EDIT_COLOR, DLG_EDIT_COLOR> {
 public:
  // The edits in their order: red, green, blue, and alpha with "AlphaSpin".
  enum Component { kRed, kGreen, kBlue, kAlpha };

  using DLG_ITEM_OF::DLG_ITEM_OF;
  bool CreateControls(DLG_CREATE_CONTEXT& context) override;
  bool OnMessage(wcc::WindowHandle window, platform::ui::Event& event) override;
  bool MoveControls(wcc::WindowHandle window, int x) override;
  bool LoadValue(const GSF_FILE* file) override;
  bool StoreValue(GSF_FILE* file) override;
  bool NotifyChange(const GSF_FILE* file) override;
  void Disable() override;
  // Null for alpha without "AlphaSpin".
  wcc::WindowHandle GetEdit(Component c) const { return edits_[c]; }
  wcc::WindowHandle GetUpDown(Component c) const { return upDowns_[c]; }
  wcc::WindowHandle GetSwatch() const { return swatch_; }
  wcc::WindowHandle GetButton() const { return button_; }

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
  // Places the windows from x, left to right, 5 pixels apart.
  void place(int x, int top);
  int component(Component c) const;
  void showSwatch();
  wcc::WindowHandle edits_[4] = {};
  wcc::WindowHandle upDowns_[4] = {};
  wcc::WindowHandle swatch_ = 0;
  wcc::WindowHandle button_ = 0;
  int editWidth_ = 0;
  bool updating_ = false;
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
  // The entries as read, and the filter text they make.
  struct Extensions {
    std::vector<Extension> entries;
    wcc::FILE_FILTER filter;
  };

  using Base::Base;
  // A copy into another dialog starts without a default path.
  DLG_ITEM* CloneInto(DIALOG_SECTION* dialog) const override;
  bool CreateControls(DLG_CREATE_CONTEXT& context) override;
  bool OnMessage(wcc::WindowHandle window, platform::ui::Event& event) override;
  bool MoveControls(wcc::WindowHandle window, int x) override;
  bool LoadValue(const GSF_FILE* file) override;
  bool StoreValue(GSF_FILE* file) override;
  bool NotifyChange(const GSF_FILE* file) override;
  void Disable() override;
  const char* GetDefaultPath() const { return own_.defaultPath; }
  bool IsSaveMode() const { return own_.save; }
  wcc::WindowHandle GetEdit() const { return edit_; }
  wcc::WindowHandle GetButton() const { return button_; }

 protected:
  bool ReadKeyword(const char* keyword, fs::FILE_TEXT_READER* reader) override;
  bool WriteKeywords(fs::FILE_TEXT_WRITER* writer) override;

 private:
  friend Base;
  struct Own {
    std::shared_ptr<Extensions> extensions;
    char defaultPath[kPathCapacity] = {};
    bool save = false;
  } own_;
  bool browse(platform::ui::Event& event);
  wcc::WindowHandle edit_ = 0;
  wcc::WindowHandle button_ = 0;
  bool updating_ = false;
};

using DLG_ITEM_EDIT_FILE_BROWSE = DLG_ITEM_BROWSE<DLG_EDIT_FILE_BROWSE>;
using DLG_ITEM_EDIT_PATH_BROWSE = DLG_ITEM_BROWSE<DLG_EDIT_PATH_BROWSE>;
extern template class DLG_ITEM_BROWSE<DLG_EDIT_FILE_BROWSE>;
extern template class DLG_ITEM_BROWSE<DLG_EDIT_PATH_BROWSE>;

}  // namespace gsf2
