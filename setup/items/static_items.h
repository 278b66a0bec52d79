/*
 * Declares dialog item kinds whose behaviour is the same in outline: parsed options sit in own_,
 * window handles start at 0, and the shared base DLG_ITEM_OF is given the class itself and its
 * kind constant. ReadKeyword and WriteKeywords carry the options between a section's text and
 * own_. CreateControls and MoveControls deal with the windows, and LoadValue and StoreValue with a
 * GSF_FILE. Kinds that have no use for their keywords share KEPT_LINES, so their blocks still
 * survive a read and a write.
 */
#pragma once

#include <string>
#include <vector>

#include "setup/items/dlg_item.h"

// The structural kinds, the button, the check box and the placeholders.
namespace gsf2 {

// A whole dialog section nested in this one, named by "file:section".
class DLG_ITEM_TEMPLATE : public DLG_ITEM_OF<DLG_ITEM_TEMPLATE, DLG_TEMPLATE> {
 public:
  using DLG_ITEM_OF::DLG_ITEM_OF;
  // No index yields a copy, so a caller that expands arrays must be ready for null.
  DLG_ITEM* CloneElement(int) const override { return nullptr; }
  // Gives code that holds only a DLG_ITEM a way to the nested section without a cast.
  DLG_ITEM_TEMPLATE* AsTemplate() override { return this; }
  bool CreateControls(DLG_CREATE_CONTEXT& context) override;
  bool OnMessage(wcc::WindowHandle window, platform::ui::Event& event) override;
  bool MoveControls(wcc::WindowHandle window, int x) override;
  bool LoadValue(const GSF_FILE* file) override;
  bool StoreValue(GSF_FILE* file) override;
  bool NotifyChange(const GSF_FILE* file) override;
  void Disable() override;

  // Both names point into own_, so the pointers are good only while this item lives.
  const char* GetTemplateFile() const { return own_.file; }
  const char* GetSectionName() const { return own_.section; }
  // The nested section (not owned); it hides its header.
  void AttachDialog(DIALOG_SECTION* dialog);
  DIALOG_SECTION* GetAttached() const { return nested_; }

 protected:
  bool ReadKeyword(const char* keyword, fs::FILE_TEXT_READER* reader) override;
  bool WriteKeywords(fs::FILE_TEXT_WRITER* writer) override;

 private:
  friend class DLG_ITEM_OF;
  // The buffers start zeroed, so both read as empty strings until a name is parsed. One place in
  // each is needed for the closing zero.
  struct Own {
    char file[kPathCapacity] = {};
    char section[kNameCapacity] = {};
  } own_;
  // A raw pointer that no destructor here frees: the section must stay alive for as long as this
  // item may use it.
  DIALOG_SECTION* nested_ = nullptr;
};

// A heading with an optional line.
class DLG_ITEM_DIVIDER : public DLG_ITEM_OF<DLG_ITEM_DIVIDER, DLG_DIVIDER> {
 public:
  using DLG_ITEM_OF::DLG_ITEM_OF;
  bool CreateControls(DLG_CREATE_CONTEXT& context) override;
  bool MoveControls(wcc::WindowHandle window, int x) override;
  wcc::WindowHandle GetTextWindow() const { return textWindow_; }
  wcc::WindowHandle GetLineWindow() const { return lineWindow_; }

 protected:
  bool ReadKeyword(const char* keyword, fs::FILE_TEXT_READER* reader) override;
  bool WriteKeywords(fs::FILE_TEXT_WRITER* writer) override;

 private:
  friend class DLG_ITEM_OF;
  struct Own {
    // On unless the block says "noline", so a plain divider gets its line.
    bool line = true;
    bool bold = false;
  } own_;
  wcc::WindowHandle textWindow_ = 0;
  // Stays 0 for a divider with "noline"; test it before use.
  wcc::WindowHandle lineWindow_ = 0;
};

// The lines of keywords a kind accepts without using them, kept to be
// written back as they were.
struct KEPT_LINES {
  // Own copies of the text, so nothing here depends on the reader once a line is kept.
  std::vector<std::string> lines;
  bool Keep(const char* keyword, fs::FILE_TEXT_READER* reader);
  bool Write(fs::FILE_TEXT_WRITER* writer) const;
};

// A collapsible group that takes in the items after it.
class DLG_ITEM_STATIC_EX : public DLG_ITEM_OF<DLG_ITEM_STATIC_EX, DLG_STATIC_EX> {
 public:
  using DLG_ITEM_OF::DLG_ITEM_OF;
  bool CreateControls(DLG_CREATE_CONTEXT& context) override;
  bool MoveControls(wcc::WindowHandle window, int x) override;
  wcc::WindowHandle GetGroup() const { return group_; }

 protected:
  // The group turns down no keyword by name; the answer is whatever Keep returns.
  bool ReadKeyword(const char* keyword, fs::FILE_TEXT_READER* reader) override { return own_.Keep(keyword, reader); }
  bool WriteKeywords(fs::FILE_TEXT_WRITER* writer) override { return own_.Write(writer); }

 private:
  friend class DLG_ITEM_OF;
  KEPT_LINES own_;
  wcc::WindowHandle group_ = 0;
};

class DLG_ITEM_BUTTON : public DLG_ITEM_OF<DLG_ITEM_BUTTON, DLG_BUTTON> {
 public:
  using DLG_ITEM_OF::DLG_ITEM_OF;
  bool CreateControls(DLG_CREATE_CONTEXT& context) override;
  bool OnMessage(wcc::WindowHandle window, platform::ui::Event& event) override;
  void Disable() override;
  wcc::WindowHandle GetButton() const { return button_; }

 protected:
  bool ReadKeyword(const char* keyword, fs::FILE_TEXT_READER* reader) override;
  bool WriteKeywords(fs::FILE_TEXT_WRITER* writer) override;

 private:
  friend class DLG_ITEM_OF;
  struct Own {
    bool activateGame = false;
  } own_;
  wcc::WindowHandle button_ = 0;
};

class DLG_ITEM_CHECK_BOX : public DLG_ITEM_OF<DLG_ITEM_CHECK_BOX, DLG_CHECK_BOX> {
 public:
  using DLG_ITEM_OF::DLG_ITEM_OF;
  bool CreateControls(DLG_CREATE_CONTEXT& context) override;
  bool OnMessage(wcc::WindowHandle window, platform::ui::Event& event) override;
  bool LoadValue(const GSF_FILE* file) override;
  bool StoreValue(GSF_FILE* file) override;
  bool NotifyChange(const GSF_FILE* file) override;
  void Disable() override;
  wcc::WindowHandle GetBox() const { return box_; }

 protected:
  bool ReadKeyword(const char* keyword, fs::FILE_TEXT_READER* reader) override;
  bool WriteKeywords(fs::FILE_TEXT_WRITER* writer) override;

 private:
  friend class DLG_ITEM_OF;
  struct Own {
    // Allows a third, indeterminate state. A store has only a bool to write, and that state goes
    // to the file as false.
    bool triState = false;
  } own_;
  wcc::WindowHandle box_ = 0;
};

// The kinds that show nothing yet: "WndPicker" knows no keyword, "Progress"
// and "Picture" keep every line of their blocks.
template <int kKind>
class DLG_ITEM_PLACEHOLDER : public DLG_ITEM_OF<DLG_ITEM_PLACEHOLDER<kKind>, kKind> {
 public:
  using DLG_ITEM_OF<DLG_ITEM_PLACEHOLDER<kKind>, kKind>::DLG_ITEM_OF;

 protected:
  bool ReadKeyword(const char* keyword, fs::FILE_TEXT_READER* reader) override {
    // For the window picker the test ends before Keep, so no line is kept and false marks the
    // keyword as unknown: "WndPicker V { Any }" fails to read. For the other kinds Keep decides.
    return kKind != DLG_WND_PICKER && own_.Keep(keyword, reader);
  }
  // The picker's list is empty because nothing is ever kept for it, so its block is written as
  // bare braces.
  bool WriteKeywords(fs::FILE_TEXT_WRITER* writer) override { return own_.Write(writer); }

 private:
  // The base is spelled out with its arguments because it depends on kKind, and the short name is
  // not looked up in a dependent base.
  friend class DLG_ITEM_OF<DLG_ITEM_PLACEHOLDER<kKind>, kKind>;
  KEPT_LINES own_;
};

using DLG_ITEM_WND_PICKER = DLG_ITEM_PLACEHOLDER<DLG_WND_PICKER>;
using DLG_ITEM_PROGRESS = DLG_ITEM_PLACEHOLDER<DLG_PROGRESS>;
using DLG_ITEM_PICTURE = DLG_ITEM_PLACEHOLDER<DLG_PICTURE>;

}  // namespace gsf2
