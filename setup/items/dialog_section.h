#pragma once

#include <cstdint>

#include "core/cstl/ptr_array.h"
#include "platform/ui/ui.h"
#include "setup/format/gsf_section.h"
#include "setup/items/dlg_item_notify.h"
#include "setup/toolkit/types.h"

namespace gsf2 {

class DLG_ITEM;
class GSF_FILE;

// A ".Dialog" section: an editing panel for the variables of a setup file's
// ".Setup" sections, with a title, a handler's name, display flags and one
// dialog item per line. It owns its items.
class DIALOG_SECTION : public GSF_SECTION {
 public:
  static constexpr int kTextCapacity = 128;
  static constexpr int kDefaultColumnWidth = 150;

  DIALOG_SECTION(GSF_OWNER* owner, const char* name, fs::FILE_TEXT_READER* reader);
  ~DIALOG_SECTION() override;

  // The body after the keyword "Dialog" up to ".End"; null after a failure,
  // which the reader has reported.
  static DIALOG_SECTION* Read(GSF_OWNER* owner, fs::FILE_TEXT_READER* reader);
  // Puts the reader above into the document's kind table.
  static void Register();

  int GetKind() const override { return GSF_SECTION_DIALOG; }
  bool Write(fs::FILE_TEXT_WRITER* writer) override;

  int GetItemCount() const { return items_.count(); }
  DLG_ITEM* GetItem(int position) const;
  // Appends the item, which the section then owns; false when the array cannot grow.
  bool AddItem(DLG_ITEM* item);
  // Copies the flags, title, handler and a copy of each item into the other.
  bool CopyTo(DIALOG_SECTION* other) const;
  DIALOG_SECTION* Clone() const;

  // Creates the header and every item's controls in the host; rect (or the
  // host's client area) bounds them, and its top comes back as the height used.
  bool CreateControls(wcc::WindowHandle host, int* nextId, wcc::RECT* rect);
  // The header's end of a divider drag: column 0 sets the label column.
  void HeaderDragEnded(int column, int width);
  // A host window's event; true when an item handled it.
  bool OnMessage(wcc::WindowHandle host, platform::ui::Event& event);
  // With a name, only the items of that variable and element (and every
  // template); true when at least one item loaded its value.
  bool LoadValues(const GSF_FILE* file, const char* name, int index);
  bool StoreValues(GSF_FILE* file);
  void DisableAll();
  bool NotifyAll(const GSF_FILE* file);

  // The host's change callback; notices go nowhere without one.
  void SetNotify(DLG_NOTIFY_CALLBACK callback);
  void Notify(const DLG_ITEM_NOTIFY& notice) const;

  const char* GetTitle() const { return title_; }
  const char* GetHandler() const { return handler_; }
  bool GetHideInherit() const { return hideInherit_ != 0; }
  bool GetHideHeader() const { return hideHeader_ != 0; }
  void SetHideHeader(bool on) { hideHeader_ = on ? 1 : 0; }
  int GetColumnWidth() const { return keyColumnWidth_; }
  void SetColumnWidth(int width) { keyColumnWidth_ = width; }
  const wcc::RECT& GetLayout() const { return layout_; }
  // The setup file the section was read from, for the names its items give
  // relative to it; empty when it was built in memory.
  const char* GetSourcePath() const { return sourcePath_; }
  void SetSourcePath(const char* path);
  wcc::WindowHandle GetHost() const { return host_; }
  wcc::WindowHandle GetHeader() const { return header_; }

 private:
  // Drags the header's divider with the mouse: a press on it, moves, and the
  // release that ends the drag.
  class HeaderTracker : public platform::ui::Sink {
   public:
    explicit HeaderTracker(DIALOG_SECTION& section) : section_(section) {}
    bool onEvent(platform::ui::Widget self, platform::ui::Event& event) override;

   private:
    DIALOG_SECTION& section_;
    bool dragging_ = false;
  };

  bool readItem(const char* keyword, fs::FILE_TEXT_READER* reader);
  // Where the second column's title starts for a first column this wide.
  void placeValueTitle(int width);
  void moveItems(int x, bool perItemColumn);

  wcc::RECT layout_;
  cstl::PtrArray items_;
  char title_[kTextCapacity] = {};
  char handler_[kTextCapacity] = {};
  std::uint8_t hideInherit_ = 0;
  std::uint8_t hideHeader_ = 0;
  std::int32_t keyColumnWidth_ = 0;
  wcc::WindowHandle header_ = 0;
  HeaderTracker tracker_{*this};
  wcc::WindowHandle host_ = 0;
  DLG_NOTIFY_CALLBACK notify_;
  char sourcePath_[kPathCapacity] = {};
};

}  // namespace gsf2
