/*
 * Declares the dialog items that edit a text, an integer or a row of floats as typed text. Each
 * class keeps its block settings in own_, which the DLG_ITEM_OF base copies when an item is
 * cloned, and its window handles outside it, so a clone starts without controls. The shared
 * virtual methods of DLG_ITEM drive them: settings are read first, then controls are created, and
 * after that values are loaded, reported and stored.
 */
#pragma once

#include <array>

#include "setup/items/dlg_item.h"

// The edits: one text, one integer, and one to four floats.
namespace gsf2 {

// The only edit here that can withhold its value from the file: a password goes to the host by
// notice alone.
class DLG_ITEM_EDIT_TEXT : public DLG_ITEM_OF<DLG_ITEM_EDIT_TEXT, DLG_EDIT_TEXT> {
 public:
  // Counts the closing zero, so a stored or reported text has at most 1023 bytes.
  static constexpr int kTextCapacity = 1024;

  using DLG_ITEM_OF::DLG_ITEM_OF;
  bool CreateControls(DLG_CREATE_CONTEXT& context) override;
  bool OnMessage(wcc::WindowHandle window, platform::ui::Event& event) override;
  bool MoveControls(wcc::WindowHandle window, int x) override;
  bool LoadValue(const GSF_FILE* file) override;
  // A password edit leaves the variable as it is: its text never reaches a file.
  bool StoreValue(GSF_FILE* file) override;
  bool NotifyChange(const GSF_FILE* file) override;
  // Greys the edit but not the label, which MarkSource handles.
  void Disable() override;
  bool IsPassword() const { return own_.password; }
  int GetMaxLength() const { return own_.maxLength; }
  wcc::WindowHandle GetEdit() const { return edit_; }

 protected:
  bool ReadKeyword(const char* keyword, fs::FILE_TEXT_READER* reader) override;
  bool WriteKeywords(fs::FILE_TEXT_WRITER* writer) override;

 private:
  // The base's clone methods assign own_ directly.
  friend class DLG_ITEM_OF;
  // A setting added here is cloned with no further code, but ReadKeyword and WriteKeywords must
  // learn it.
  struct Own {
    // 0 means not given; CreateControls then uses 256.
    std::int32_t maxLength = 0;
    bool wantReturn = false;
    bool password = false;
  } own_;
  wcc::WindowHandle edit_ = 0;
  // True only while LoadValue sets the text; OnMessage then sends no notice.
  bool updating_ = false;
};

// The value is a 32-bit integer; an optional up-down changes it by one per click.
class DLG_ITEM_EDIT_INT : public DLG_ITEM_OF<DLG_ITEM_EDIT_INT, DLG_EDIT_INT> {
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
  wcc::WindowHandle GetUpDown() const { return upDown_; }

 protected:
  bool ReadKeyword(const char* keyword, fs::FILE_TEXT_READER* reader) override;
  bool WriteKeywords(fs::FILE_TEXT_WRITER* writer) override;

 private:
  friend class DLG_ITEM_OF;
  struct Own {
    bool spin = false;
    // Minimum and maximum, both reachable, used only for up-down clicks.
    std::int32_t range[2] = {0, 100};
    bool wantReturn = false;
  } own_;
  wcc::WindowHandle edit_ = 0;
  // Stays zero unless the block has "Spin".
  wcc::WindowHandle upDown_ = 0;
  bool updating_ = false;
};

// N float edits side by side; with N up to 3 each may have an up-down.
template <int N, int kKind, int kType>
class DLG_ITEM_EDIT_FLOATS : public DLG_ITEM_OF<DLG_ITEM_EDIT_FLOATS<N, kKind, kType>, kKind> {
  using Base = DLG_ITEM_OF<DLG_ITEM_EDIT_FLOATS<N, kKind, kType>, kKind>;

 public:
  using Base::Base;
  bool CreateControls(DLG_CREATE_CONTEXT& context) override;
  bool OnMessage(wcc::WindowHandle window, platform::ui::Event& event) override;
  bool MoveControls(wcc::WindowHandle window, int x) override;
  bool LoadValue(const GSF_FILE* file) override;
  bool StoreValue(GSF_FILE* file) override;
  bool NotifyChange(const GSF_FILE* file) override;
  void Disable() override;
  wcc::WindowHandle GetEdit(int i) const { return edits_[i]; }
  wcc::WindowHandle GetUpDown(int i) const { return upDowns_[i]; }

 protected:
  bool ReadKeyword(const char* keyword, fs::FILE_TEXT_READER* reader) override;
  bool WriteKeywords(fs::FILE_TEXT_WRITER* writer) override;

 private:
  friend Base;
  // Decides whether ReadKeyword accepts "Spin" at all.
  static constexpr bool kHasSpin = N <= 3;
  struct Own {
    bool spin = false;
    float spinValues[3] = {0.0f, 1.0f, 0.1f};  // minimum, maximum, step
    bool wantReturn = false;
    bool copyPaste = true;
  } own_;
  // Reads the variable with the getter that fits N; false when it cannot be read. Used both to
  // load and to test for presence.
  bool get(const GSF_FILE* file, std::array<float, N>* out) const;
  // The numbers now in the edits, in component order; needs the controls to exist.
  std::array<float, N> read() const;
  std::array<wcc::WindowHandle, N> edits_{};
  // Matches edits_ by index; zeros without "Spin".
  std::array<wcc::WindowHandle, N> upDowns_{};
  // Set by CreateControls and needed by MoveControls to space the edits.
  int editWidth_ = 0;
  bool updating_ = false;
};

using DLG_ITEM_EDIT_FLOAT = DLG_ITEM_EDIT_FLOATS<1, DLG_EDIT_FLOAT, VAR_TYPE_FLOAT>;
using DLG_ITEM_EDIT_FLOAT2 = DLG_ITEM_EDIT_FLOATS<2, DLG_EDIT_FLOAT2, VAR_TYPE_R2DV>;
using DLG_ITEM_EDIT_FLOAT3 = DLG_ITEM_EDIT_FLOATS<3, DLG_EDIT_FLOAT3, VAR_TYPE_R3DV>;
using DLG_ITEM_EDIT_FLOAT4 = DLG_ITEM_EDIT_FLOATS<4, DLG_EDIT_FLOAT4, VAR_TYPE_RECT>;

// Keeps other sources from instantiating these classes themselves; the one copy comes from
// edit_items.cpp.
extern template class DLG_ITEM_EDIT_FLOATS<1, DLG_EDIT_FLOAT, VAR_TYPE_FLOAT>;
extern template class DLG_ITEM_EDIT_FLOATS<2, DLG_EDIT_FLOAT2, VAR_TYPE_R2DV>;
extern template class DLG_ITEM_EDIT_FLOATS<3, DLG_EDIT_FLOAT3, VAR_TYPE_R3DV>;
extern template class DLG_ITEM_EDIT_FLOATS<4, DLG_EDIT_FLOAT4, VAR_TYPE_RECT>;

}  // namespace gsf2
