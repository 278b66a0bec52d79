/*
 * Lays out and runs a message box from a caller's description. MessageBoxEx measures the texts,
 * computes the size in dialog units, adds the items to a BoxDialog and runs it modally. While it
 * runs, BoxDialog sets the icon, checks, focus and timer, and writes check box clicks straight
 * into the description, so that record must stay alive until the call returns. The setters fill or
 * empty fixed slots, and the counts they keep feed the layout.
 */
#include "setup/toolkit/message_box_ex.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/cstl/strings.h"
#include "setup/toolkit/app_windows.h"
#include "setup/toolkit/common_dialogs.h"
#include "setup/toolkit/controls.h"
#include "setup/toolkit/dialog_handler.h"

namespace wcc {
namespace ui = platform::ui;
namespace {

bool setSlot(bool* present, char (*texts)[MESSAGE_BOX_EX::kTextCapacity], std::int32_t& count, int i,
             const char* text) {
  if (i < 0 || i >= MESSAGE_BOX_EX::kSlots) return false;
  if (text) {
    // The count changes only when a slot goes from empty to filled or back, so setting a text
    // twice counts once. The layout relies on these counts matching the present flags.
    if (!present[i]) ++count;
    present[i] = true;
    cstl::copyStringBounded(texts[i], text, MESSAGE_BOX_EX::kTextCapacity);
  } else {
    if (present[i]) --count;
    present[i] = false;
    texts[i][0] = '\0';
  }
  return true;
}

struct Standard {
  const char* label;
  int id;
};

std::vector<Standard> standardButtons(std::uint32_t type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{"OK", IDOK}, {"Cancel", IDCANCEL}};
    case MB_ABORTRETRYIGNORE: return {{"Abort", IDABORT}, {"Retry", IDRETRY}, {"Ignore", IDIGNORE}};
    case MB_YESNOCANCEL: return {{"Yes", IDYES}, {"No", IDNO}, {"Cancel", IDCANCEL}};
    case MB_YESNO: return {{"Yes", IDYES}, {"No", IDNO}};
    case MB_RETRYCANCEL: return {{"Retry", IDRETRY}, {"Cancel", IDCANCEL}};
    case MB_OK: return {{"OK", IDOK}};
    // An unknown type adds no standard buttons, which leaves a row of custom ones alone.
    default: return {};
  }
}

// The box's dialog: the description is its parameter record.
class BoxDialog : public DIALOG_HANDLER {
 public:
  BoxDialog(MESSAGE_BOX_EX& box, std::uint32_t standard) : box_(box), standard_(standard) {}

  bool OnInitDialog() override {
    WindowHandle w = Window();
    // If several icon flags are set, the first in this order wins: information, question, error,
    // warning.
    ui::StockIcon icon = (box_.flags & MESSAGE_BOX_EX::kIconInformation) ? ui::StockIcon::Information
                         : (box_.flags & MESSAGE_BOX_EX::kIconQuestion)  ? ui::StockIcon::Question
                         : (box_.flags & MESSAGE_BOX_EX::kIconError)     ? ui::StockIcon::Error
                         : (box_.flags & MESSAGE_BOX_EX::kIconWarning)   ? ui::StockIcon::Warning
                                                                         : ui::StockIcon::None;
    ui::setIcon(ui::findChild(w, kMessageBoxExIconId), icon);
    for (int i = 0; i < MESSAGE_BOX_EX::kSlots; ++i)
      if (box_.checkPresent[i]) ButtonSetCheck(w, MessageBoxExCheckId(i), box_.checkState[i]);
    defaultId_ = box_.DefaultId(standard_);
    if (WindowHandle d = ui::findChild(w, defaultId_)) ui::setFocus(d);
    // The timer takes milliseconds, so 2.5 seconds becomes 2500. A time-out of 0 starts no timer
    // and the box waits for the user.
    if (box_.timeout != 0.0f)
      ui::setTimer(w, kMessageBoxExTimer, static_cast<unsigned>(std::lround(box_.timeout * 1000.0f)));
    return false;
  }

  void OnTimer(int id) override {
    // Running out of time gives the same answer as pressing the default button, or IDCANCEL when
    // there is no default.
    if (id == kMessageBoxExTimer) EndDialog(defaultId_ ? defaultId_ : IDCANCEL);
  }

  bool OnCommand(int id, Code, WindowHandle) override {
    // The standard ids run from IDOK (1) to IDNO (7) without a gap, and the custom ones from 100
    // to 104; the argument 5 is the exclusive end.
    if ((id >= IDOK && id <= IDNO) || (id >= MessageBoxExButtonId(0) && id < MessageBoxExButtonId(5))) {
      EndDialog(id);
      return true;
    }
    if (id >= MessageBoxExCheckId(0) && id < MessageBoxExCheckId(5)) {
      // Stored at each click rather than at the end, so the states are current whichever way the
      // box closes, the time-out included.
      box_.checkState[id - MessageBoxExCheckId(0)] = ButtonGetCheck(Window(), id);
      return true;
    }
    return false;
  }

 private:
  MESSAGE_BOX_EX& box_;
  std::uint32_t standard_;
  int defaultId_ = 0;
};

}  // namespace

// Assigning a fresh record empties the slots, counts and time-out together; the flags and title
// are set afterwards because that assignment wipes them too.
void MESSAGE_BOX_EX::Reset(std::uint32_t newFlags) {
  *this = MESSAGE_BOX_EX{};
  flags = newFlags;
  SetTitle(nullptr);
}

void MESSAGE_BOX_EX::SetTitle(const char* text) { cstl::copyStringBounded(title, text ? text : AppTitle(), kTextCapacity); }
bool MESSAGE_BOX_EX::SetButton(int i, const char* text) { return setSlot(buttonPresent, buttonText, buttonCount, i, text); }
bool MESSAGE_BOX_EX::SetCheck(int i, const char* text) { return setSlot(checkPresent, checkText, checkCount, i, text); }

bool MESSAGE_BOX_EX::SetCheckState(int i, bool state) {
  if (i < 0 || i >= kSlots) return false;
  checkState[i] = state;
  return true;
}

void MESSAGE_BOX_EX::SetTimeout(float seconds) { timeout = seconds < 0.0f ? 0.0f : seconds; }

int MESSAGE_BOX_EX::DefaultId(std::uint32_t standard) const {
  static constexpr std::uint32_t kStandard[] = {kDefaultOk, kDefaultCancel, kDefaultYes, kDefaultNo,
                                                kDefaultAbort, kDefaultRetry, kDefaultIgnore};
  static constexpr int kIds[] = {IDOK, IDCANCEL, IDYES, IDNO, IDABORT, IDRETRY, IDIGNORE};
  for (int i = 0; i < 7; ++i)
    if (flags & kStandard[i]) return kIds[i];
  // Shifting kDefaultCustom0 gives 0x800 for slot 0 up to 0x8000 for slot 4. A flag for an empty
  // slot is passed over.
  for (int i = 0; i < kSlots; ++i)
    if ((flags & (kDefaultCustom0 << i)) && buttonPresent[i]) return MessageBoxExButtonId(i);
  // The first button of the row has the focus.
  std::vector<Standard> s = standardButtons(standard);
  if (!s.empty()) return s.front().id;
  for (int i = 0; i < kSlots; ++i)
    if (buttonPresent[i]) return MessageBoxExButtonId(i);
  return 0;
}

int MessageBoxEx(WindowHandle owner, const char* text, std::uint32_t standard, MESSAGE_BOX_EX& box) {
  // Laid out in dialog units: icon and message on top, check boxes under
  // them, one centred row of buttons 50 x 14 with 5 between them.
  constexpr int kMargin = 7, kButtonWidth = 50, kButtonHeight = 14, kButtonGap = 5, kCheckHeight = 12,
                kIconSize = 21;
  DIALOG_BASE base = DialogBase();
  // Both sizes are divisors in the pixel conversions below, where a zero would yield -1 in place
  // of a length.
  if (base.width <= 0 || base.height <= 0) return 0;
  ui::Size textPx = ui::measureText(AppUiFont(), text ? text : "");
  int textW = PixelsToDialogUnitsX(base, textPx.width) + 4, textH = PixelsToDialogUnitsY(base, textPx.height);
  std::vector<Standard> buttons = standardButtons(standard);
  int total = static_cast<int>(buttons.size()) + box.buttonCount;
  // The last button has no gap after it: three buttons take 3 * 55 - 5 = 160 units.
  int row = total * (kButtonWidth + kButtonGap) - kButtonGap;
  int checkW = 0;
  for (int i = 0; i < MESSAGE_BOX_EX::kSlots; ++i)
    if (box.checkPresent[i])
      checkW = std::max(checkW, PixelsToDialogUnitsX(base, ui::measureText(AppUiFont(), box.checkText[i]).width) + 16);
  // The widest of the message line, button row and check boxes decides, with 120 as the floor. The
  // three margins stand left of the icon, between icon and text, and right of the text. A row of
  // 160 needs 174.
  int width = std::max({kMargin * 3 + kIconSize + textW, row + 2 * kMargin, checkW + 2 * kMargin, 120});
  int top = kMargin + std::max(textH, kIconSize) + kMargin;
  // With a one-line message top is 7 + 21 + 7 = 35, since the icon is taller; two check boxes then
  // make 35 + 24 + 7 + 14 + 7 = 87.
  int height = top + box.checkCount * kCheckHeight + kMargin + kButtonHeight + kMargin;

  BoxDialog dialog(box, standard);
  dialog.BeginTemplate(DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU, box.title,
                       POSITION{0, 0, width, height}, 0);
  dialog.AddItem(WS_VISIBLE | SS_ICON, 0, POSITION{kMargin, kMargin, kIconSize, kIconSize}, kMessageBoxExIconId,
                 kStaticClass, "");
  dialog.AddItem(WS_VISIBLE, 0, POSITION{kMargin * 2 + kIconSize, kMargin, textW, textH}, -1, kStaticClass, text);
  int y = top;
  for (int i = 0; i < MESSAGE_BOX_EX::kSlots; ++i) {
    if (!box.checkPresent[i]) continue;
    dialog.AddItem(WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0,
                   POSITION{kMargin, y, width - 2 * kMargin, kCheckHeight}, MessageBoxExCheckId(i), kButtonClass,
                   box.checkText[i]);
    y += kCheckHeight;
  }
  int x = (width - row) / 2, by = height - kMargin - kButtonHeight;
  // Takes x by reference, so each call places its button and moves on to the next place.
  auto addButton = [&](int id, const char* label) {
    dialog.AddItem(WS_VISIBLE | WS_TABSTOP | (id == box.DefaultId(standard) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), 0,
                   POSITION{x, by, kButtonWidth, kButtonHeight}, id, kButtonClass, label);
    x += kButtonWidth + kButtonGap;
  };
  // Empty slots leave no hole in the row, because x moves only when a button is added.
  for (int i = 0; i < MESSAGE_BOX_EX::kSlots; ++i)
    if (box.buttonPresent[i]) addButton(MessageBoxExButtonId(i), box.buttonText[i]);
  for (const Standard& s : buttons) addButton(s.id, s.label);
  return dialog.DoModal(owner);
}

}  // namespace wcc
