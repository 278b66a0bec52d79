#pragma once

#include <cstdint>
#include <new>

#include "platform/ui/ui.h"
#include "setup/format/var_descriptor.h"
#include "setup/items/dlg_item_notify.h"
#include "setup/toolkit/types.h"

namespace fs {
class FILE_TEXT_READER;
class FILE_TEXT_WRITER;
}  // namespace fs

namespace gsf2 {

class DIALOG_SECTION;
class DLG_ITEM_TEMPLATE;
class GSF_FILE;

// The kind codes; 3 is the rejected "RadioButton".
enum DLG_ITEM_KIND : int {
  DLG_TEMPLATE = 0,
  DLG_DIVIDER = 1,
  DLG_STATIC_EX = 2,
  DLG_RADIO_BUTTON = 3,
  DLG_BUTTON = 4,
  DLG_CHECK_BOX = 5,
  DLG_EDIT_TEXT = 6,
  DLG_EDIT_INT = 7,
  DLG_EDIT_FLOAT = 8,
  DLG_EDIT_FLOAT2 = 9,
  DLG_EDIT_FLOAT3 = 10,
  DLG_EDIT_FLOAT4 = 11,
  DLG_EDIT_FILE_BROWSE = 12,
  DLG_EDIT_PATH_BROWSE = 13,
  DLG_EDIT_COLOR = 14,
  DLG_COMBO_TEXT = 15,
  DLG_COMBO_LIST = 16,
  DLG_SLIDER = 17,
  DLG_SPLINE = 18,
  DLG_WND_PICKER = 19,
  DLG_PROGRESS = 20,
  DLG_PICTURE = 21,
};

// The keyword that starts an item line of that kind; null outside 0 .. 21.
const char* DlgItemKeyword(int kind);

// Where an item creates its controls: the current parent (a "StaticEx"
// replaces it for the items after it), the next control id, and the layout
// rectangle whose top each item moves down.
struct DLG_CREATE_CONTEXT {
  wcc::WindowHandle parent = 0;
  int* nextId = nullptr;
  wcc::RECT layout;
};

// One line (and block) of a ".Dialog" section: a control that shows and
// edits one variable, or one element of an array variable.
class DLG_ITEM {
  template <class Self, int kKind>
  friend class DLG_ITEM_OF;

 public:
  static constexpr int kLabelCapacity = 128;
  static constexpr int kCommentsCapacity = 256;

  DLG_ITEM(DIALOG_SECTION* dialog, const char* name, int index, int count);
  DLG_ITEM(const DLG_ITEM&) = delete;
  DLG_ITEM& operator=(const DLG_ITEM&) = delete;
  virtual ~DLG_ITEM() = default;

  virtual int GetKind() const = 0;
  // A copy for another element of the same array; null for kinds without.
  virtual DLG_ITEM* CloneElement(int index) const = 0;
  virtual DLG_ITEM* CloneInto(DIALOG_SECTION* dialog) const = 0;
  virtual DLG_ITEM_TEMPLATE* AsTemplate() { return nullptr; }
  virtual bool CreateControls(DLG_CREATE_CONTEXT& context);
  // A host window's event; true when the item handled it.
  virtual bool OnMessage(wcc::WindowHandle window, platform::ui::Event& event);
  // Moves the controls to the column at x (or further right for a long label).
  virtual bool MoveControls(wcc::WindowHandle window, int x);
  virtual bool LoadValue(const GSF_FILE* file);
  virtual bool StoreValue(GSF_FILE* file);
  // Tells the dialog's host what the controls hold; with a file, only when
  // the variable can be read from it.
  virtual bool NotifyChange(const GSF_FILE* file);
  virtual void Disable() {}

  // The rest of the item line and the block; false after a reported fault.
  bool Read(fs::FILE_TEXT_READER* reader);
  bool Write(fs::FILE_TEXT_WRITER* writer);

  // The label text, or the variable name with "[i]" for an element.
  const char* GetLabel(char (&buffer)[kLabelCapacity]) const;
  void SetText(const char* text);
  bool CreateLabel(wcc::WindowHandle window, const wcc::RECT& layout);
  // Greys the label for a missing variable, or marks one an "Include" brought in.
  void MarkSource(const GSF_FILE* file, int type);

  DIALOG_SECTION* GetDialog() const { return dialog_; }
  const char* GetName() const { return name_; }
  int GetIndex() const { return index_; }
  int GetCount() const { return count_; }
  const char* GetText() const { return text_; }
  const char* GetComments() const { return comments_; }
  bool IsReadOnly() const { return readOnly_ != 0; }
  bool IsRunTime() const { return runTime_ != 0; }
  int GetMinOffset() const { return minOffset_; }
  int GetXPos() const { return xPos_; }
  int GetYPos() const { return yPos_; }
  int GetLabelWidth() const { return labelWidth_; }
  bool IsInherited() const { return inherited_ != 0; }
  wcc::WindowHandle GetLabelWindow() const { return labelWindow_; }
  wcc::WindowHandle GetParent() const { return parent_; }

 protected:
  // What an element copy takes over: everything shared but name and index.
  void copyElementFrom(const DLG_ITEM& source);
  // What every kind's CloneInto copies into its fresh item.
  void copySharedInto(DLG_ITEM* copy) const;
  // A kind's own keyword in the block, or with a null keyword the rest of a
  // template line; false when the kind does not know it.
  virtual bool ReadKeyword(const char* keyword, fs::FILE_TEXT_READER* reader);
  virtual bool WriteKeywords(fs::FILE_TEXT_WRITER* writer);

  // The control column: left plus the wider of the label and the dialog's column.
  int controlColumn(const wcc::RECT& layout) const;
  // The dialog's layout in the client area of the item's parent (a group's
  // controls count from the group's edge).
  wcc::RECT parentLayout() const;
  // After the item's controls: the next top, and a group's height follows.
  void finishLayout(DLG_CREATE_CONTEXT& context, int bottom) const;
  // A change notice with the item's name, index and RunTime flag.
  DLG_ITEM_NOTIFY startNotice(wcc::WindowHandle source, int type) const;
  // Hands the notice to the dialog's host, when it has one.
  void sendNotice(const DLG_ITEM_NOTIFY& notice) const;
  wcc::WindowHandle parent_ = 0;
  wcc::WindowHandle labelWindow_ = 0;

 private:
  std::uint8_t readOnly_ = 0;
  char text_[kLabelCapacity] = {};
  DIALOG_SECTION* dialog_;
  std::int32_t inherited_ = 0;
  std::int32_t count_;
  std::int32_t minOffset_ = 0;
  std::int32_t labelWidth_ = 0;
  char comments_[kCommentsCapacity] = {};
  std::uint8_t runTime_ = 0;
  std::int32_t xPos_ = -1;
  std::int32_t yPos_ = -1;
  char name_[kNameCapacity] = {};
  std::int32_t index_;
};

// The kind code and both copies of a kind whose own settings are the
// member own_ (window handles stay out of it).
template <class Self, int kKind>
class DLG_ITEM_OF : public DLG_ITEM {
 public:
  using DLG_ITEM::DLG_ITEM;
  int GetKind() const override { return kKind; }
  DLG_ITEM* CloneElement(int index) const override {
    auto* copy = new (std::nothrow) Self(GetDialog(), GetName(), index, GetCount());
    if (!copy) return nullptr;
    copy->copyElementFrom(*this);
    copy->own_ = static_cast<const Self*>(this)->own_;
    return copy;
  }
  DLG_ITEM* CloneInto(DIALOG_SECTION* dialog) const override {
    auto* copy = new (std::nothrow) Self(dialog, GetName(), GetIndex(), GetCount());
    if (!copy) return nullptr;
    copySharedInto(copy);
    copy->own_ = static_cast<const Self*>(this)->own_;
    return copy;
  }
};

}  // namespace gsf2
