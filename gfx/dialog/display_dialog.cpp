/*
 * Lets the user pick a resolution, window mode and quality levels, and stores them as options.
 * selectDisplaySettings decides whether to ask at all; runDisplayDialog gathers and sorts the
 * modes, then runs the modal dialog over them. The dialog builds its template on construction,
 * fills its boxes when it opens and writes the options on OK. The choices travel back through the
 * options alone: the caller's settings are read from there afterwards.
 */
#include "gfx/dialog/display_dialog.h"

#include <memory>

#include "app/vels/options.h"
#include "gfx/system/display_options.h"
#include "gfx/system/mode_list.h"
#include "gfx/system/display_offer.h"
#include "setup/toolkit/controls.h"
#include "setup/toolkit/dialog_handler.h"

namespace gfx::system {

namespace {

using wcc::POSITION;

// These ids link the items laid out in build to the code that fills and reads them, so both sides
// must use the same one.
enum : int {
  kPostEffectsBox = 1000,
  kWindowBox = 1001,
  kShiftBox = 1002,
  kAdapterBox = 1003,
  kResolutionBox = 1004,
  kAntialiasingBox = 1005,
  kShadowsBox = 1010,
  kWaterBox = 1011,
  kParticlesBox = 1012
};

// The quality boxes and the options their selections go to.
struct QualityBox {
  int id;
  const char* option;
};
// The number of the selected line is what gets stored: 0 is "On" or "4x", 1 is "Off" or "2x", and
// 2 is "None".
constexpr QualityBox kQualityBoxes[] = {{kShadowsBox, "ShadowsQuality"},
                                        {kWaterBox, "WaterQuality"},
                                        {kParticlesBox, "ParticlesQuality"},
                                        {kPostEffectsBox, "PostprocessQuality"},
                                        {kAntialiasingBox, "AntialiasingQuality"}};

class DisplayDialog final : public wcc::DIALOG_HANDLER {
 public:
  // The template has to be complete before DoModal, so it is built here. The mode list is only
  // referenced and must outlive the dialog.
  explicit DisplayDialog(const ModeList& modes) : modes_(modes) { build(); }

  bool OnInitDialog() override {
    wcc::WindowHandle w = Window();
    wcc::ButtonSetCheck(w, kWindowBox, displayOptionSet("WindowMode"));
    wcc::ButtonSetCheck(w, kShiftBox, displayOptionSet("ShowShift"));
    wcc::ComboAddStringF(w, kAdapterBox, "%s", "Default");
    wcc::ComboSetCurSel(w, kAdapterBox, 0);
    for (const QualityBox& q : kQualityBoxes) {
      if (q.id == kAntialiasingBox) {
        for (const char* entry : {"4x", "2x", "None"}) wcc::ComboAddStringF(w, q.id, "%s", entry);
      } else {
        for (const char* entry : {"On", "Off"}) wcc::ComboAddStringF(w, q.id, "%s", entry);
      }
      // Each quality box opens on its first line, so OK without a change stores 0 for it.
      wcc::ComboSetCurSel(w, q.id, 0);
    }
    // Line i of the box is entry i of the list. storedModeIndex and accept both rely on this, so
    // no entry may be skipped or reordered here.
    for (std::uint32_t i = 0; i < modes_.count; ++i) {
      const DisplayMode& m = modes_.modes[i];
      wcc::ComboAddStringF(w, kResolutionBox, "%u x %u @ %u bpp", m.width, m.height, m.bitsPerPixel);
    }
    wcc::ComboSetCurSel(w, kResolutionBox, storedModeIndex());
    return true;
  }

  // Only clicks on OK and Cancel are handled; everything else is answered with false.
  bool OnCommand(int id, wcc::Code code, wcc::WindowHandle) override {
    if (code != wcc::Code::Clicked) return false;
    if (id == wcc::IDOK) {
      // OK without a selected resolution ends the dialog as Cancel does.
      EndDialog(accept() ? wcc::IDOK : wcc::IDCANCEL);
      return true;
    }
    if (id == wcc::IDCANCEL) {
      EndDialog(wcc::IDCANCEL);
      return true;
    }
    return false;
  }

 private:
  // Items are appended to the template begun first. Labels share the id -1 because no code looks
  // them up.
  void build() {
    using namespace wcc;
    constexpr std::uint32_t kChild = WS_CHILD | WS_VISIBLE;
    constexpr std::uint32_t kList = kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
    // An automatic check box toggles itself, which is why OnCommand has no case for the two boxes.
    constexpr std::uint32_t kCheck = kChild | WS_TABSTOP | BS_AUTOCHECKBOX;
    BeginTemplate(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER,
                  "Select target resolution", POSITION{0, 0, 207, 290}, 0);
    AddItem(kChild, 0, POSITION{8, 9, 30, 8}, -1, kStaticClass, "&Adapter:");
    // Disabled because "Default" is its single entry.
    AddItem(kList | WS_DISABLED, 0, POSITION{54, 7, 139, 60}, kAdapterBox, kComboBoxClass, "");
    AddItem(kChild, 0, POSITION{8, 27, 37, 8}, -1, kStaticClass, "&Resolution:");
    AddItem(kList, 0, POSITION{54, 25, 139, 60}, kResolutionBox, kComboBoxClass, "");
    AddItem(kCheck, 0, POSITION{8, 49, 62, 10}, kWindowBox, kButtonClass, "Run in &window");
    AddItem(kCheck, 0, POSITION{8, 67, 171, 10}, kShiftBox, kButtonClass,
            "&Show this dialog only when the Shift key is down");
    AddItem(kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, POSITION{87, 255, 50, 14}, IDOK, kButtonClass, "OK");
    AddItem(kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, POSITION{140, 255, 50, 14}, IDCANCEL, kButtonClass, "Cancel");
    AddItem(kChild, 0, POSITION{13, 90, 52, 8}, -1, kStaticClass, "ShadowsQuality");
    AddItem(kChild, 0, POSITION{13, 124, 49, 8}, -1, kStaticClass, "WaterQuality");
    AddItem(kChild, 0, POSITION{13, 158, 49, 8}, -1, kStaticClass, "ParticlesQuality");
    AddItem(kList, 0, POSITION{76, 88, 114, 47}, kShadowsBox, kComboBoxClass, "");
    AddItem(kList, 0, POSITION{75, 123, 114, 47}, kWaterBox, kComboBoxClass, "");
    AddItem(kList, 0, POSITION{75, 157, 114, 44}, kParticlesBox, kComboBoxClass, "");
    AddItem(kList, 0, POSITION{76, 191, 113, 54}, kPostEffectsBox, kComboBoxClass, "");
    AddItem(kChild, 0, POSITION{15, 193, 36, 8}, -1, kStaticClass, "Posteffects");
    AddItem(kList, 0, POSITION{75, 224, 116, 55}, kAntialiasingBox, kComboBoxClass, "");
    AddItem(kChild, 0, POSITION{15, 227, 37, 8}, -1, kStaticClass, "AntiAliasing");
  }

  // The line of the stored mode when the three options hold one of the list, else the largest.
  int storedModeIndex() const {
    // The list is sorted with the largest mode last. An empty list gives -1, which selects
    // nothing.
    int last = static_cast<int>(modes_.count) - 1;
    std::int32_t width = 0, height = 0, bits = 0;
    // One missing option is enough to fall back to the last line.
    if (!vels::getIntOption(kDisplayOptionGroup, "XResolution", &width) ||
        !vels::getIntOption(kDisplayOptionGroup, "YResolution", &height) ||
        !vels::getIntOption(kDisplayOptionGroup, "BPP", &bits))
      return last;
    for (std::uint32_t i = 0; i < modes_.count; ++i) {
      const DisplayMode& m = modes_.modes[i];
      if (static_cast<std::int32_t>(m.width) == width && static_cast<std::int32_t>(m.height) == height &&
          static_cast<std::int32_t>(m.bitsPerPixel) == bits)
        return static_cast<int>(i);
    }
    return last;
  }

  // Writes the boxes to the options; false when no resolution is selected.
  bool accept() {
    wcc::WindowHandle w = Window();
    // A first run has not registered the group yet.
    registerDisplayOptions();
    vels::writeIntOption(kDisplayOptionGroup, "WindowMode", wcc::ButtonGetCheck(w, kWindowBox) ? 1 : 0);
    vels::writeIntOption(kDisplayOptionGroup, "ShowShift", wcc::ButtonGetCheck(w, kShiftBox) ? 1 : 0);
    for (const QualityBox& q : kQualityBoxes) vels::writeIntOption(kDisplayOptionGroup, q.option, wcc::ComboGetCurSel(w, q.id));
    int line = wcc::ComboGetCurSel(w, kResolutionBox);
    // No selection comes back as a negative line. The check and window choices are already written
    // by then, so only the three mode options are left alone.
    if (line < 0 || static_cast<std::uint32_t>(line) >= modes_.count) return false;
    const DisplayMode& m = modes_.modes[line];
    vels::writeIntOption(kDisplayOptionGroup, "XResolution", static_cast<std::int32_t>(m.width));
    vels::writeIntOption(kDisplayOptionGroup, "YResolution", static_cast<std::int32_t>(m.height));
    vels::writeIntOption(kDisplayOptionGroup, "BPP", static_cast<std::int32_t>(m.bitsPerPixel));
    return true;
  }

  // Borrowed from runDisplayDialog, which holds the list until DoModal has returned.
  const ModeList& modes_;
};

}  // namespace

bool runDisplayDialog(const RenderSystemParams::Size* extra, std::uint32_t extraCount) {
  // Large: a mode list is 256 modes.
  auto modes = std::make_unique<ModeList>();
  buildModeList(modes.get());
  // Extra modes beyond the capacity of the list are dropped.
  for (std::uint32_t i = 0; i < extraCount && modes->count < kMaxModes; ++i) {
    const RenderSystemParams::Size& s = extra[i];
    float aspect = s.height ? static_cast<float>(s.width) / static_cast<float>(s.height) : 0.0f;
    // Extra sizes carry no depth of their own and are listed at 32 bits.
    modes->modes[modes->count++] = {s.width, s.height, aspect, 32};
  }
  // Sorting comes after the extra modes are added, so that they fall into place and the last line
  // is still the largest.
  sortModeList(modes.get());
  DisplayDialog dialog(*modes);
  // The game's window belongs to SDL, not to the toolkit: the dialog has no owner.
  return dialog.DoModal(0) == wcc::IDOK;
}

bool selectDisplaySettings(DisplaySettings* settings, const RenderSystemParams::Size* extra,
                           std::uint32_t extraCount) {
  // The options are read only when the dialog is not wanted; if that read fails, as on a first
  // run, the dialog is shown after all.
  if (!displayDialogWanted() && readDisplayOptions(settings)) return true;
  // After OK the settings come from the options just written, so they pass through the same
  // reading code as stored ones.
  return runDisplayDialog(extra, extraCount) && readDisplayOptions(settings);
}

}  // namespace gfx::system
