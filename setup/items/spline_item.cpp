/*
 * Keeps one spline file's curve editable inside a setup dialog, through a viewer window with a
 * tool bar above it. The item's keywords fill own_, CreateControls turns own_ into the two
 * windows, and LoadValue finds the file and hands its curve to the viewer. From then on the viewer
 * holds the edited curve, and both ways of saving fetch it from there. Tool bar buttons and
 * context menu picks arrive in OnMessage as commands numbered from commandBase_ and end in
 * command(). modified_ is raised by edits and decides whether closing asks to save.
 */
#include "setup/items/spline_item.h"

#include <algorithm>
#include <filesystem>

#include "core/cstl/strings.h"
#include "core/log/log_level.h"
#include "core/vel/path.h"
#include "datacompile/block/block.h"
#include "fs/streams/file_stream.h"
#include "fs/text/file_text_reader.h"
#include "fs/text/file_text_writer.h"
#include "setup/format/gsf_file.h"
#include "setup/format/gsf_owner.h"
#include "setup/items/control_helpers.h"
#include "setup/items/dialog_section.h"
#include "setup/items/item_io.h"
#include "setup/items/spline_view_info.h"
#include "setup/spline/spline_files.h"
#include "setup/toolkit/common_dialogs.h"
#include "setup/toolkit/controls.h"
#include "setup/toolkit/spline_viewer_window.h"

namespace gsf2 {

namespace {

namespace ui = platform::ui;

// Ties a keyword, a style bit and a menu command together, so that reading, writing, the menu's
// check marks and the toggling agree on one table.
struct Option {
  const char* name;
  std::uint32_t bit;
  int command;  // offset from the command base
};

// The bits go to the viewer unchanged as its style. kDefaultOptions, 0x3E, is the sum of the first
// five, 0x2 to 0x20. The order here is also the order in which WriteKeywords puts the lines.
constexpr Option kOptions[] = {{"ShowAxes", 0x2, 10},    {"ShowGrad", 0x4, 11},     {"ShowNum", 0x8, 12},
                               {"ShowGrid", 0x10, 13},   {"ShowExtrap", 0x20, 14},  {"SnapToGrid", 0x40, 9},
                               {"FixedWorld", 0x80, 16}, {"ClampWorld", 0x100, 17}, {"FixKP", 0x200, 15},
                               {"LinearFree", 0x400, 8}};

// Not in kOptions on purpose of its source: it comes from IsReadOnly when the controls are made,
// so no keyword reads it and no command toggles it.
constexpr std::uint32_t kReadOnlyOption = 0x1;
constexpr std::uint32_t kFixedWorldOption = 0x80;
constexpr int kToolBarHeight = 26;

bool hasExtension(const char* path, const char* extension) {
  char found[kPathCapacity] = {};
  return vel::path::copyExtension(found, path) && cstl::compareNoCase(found, extension) == 0;
}

// The position of a name is its index in own_.colours and in the record sent to the viewer, so the
// order must not change.
constexpr const char* kColourNames[] = {"axes", "grid", "kp", "skp", "spline", "extrap"};

bool is(const char* keyword, const char* word) { return cstl::compareNoCase(keyword, word) == 0; }

}  // namespace

// False stands both for a keyword that is not the item's and for a value that could not be read;
// the branches that fall through to the end return true.
bool DLG_ITEM_SPLINE::ReadKeyword(const char* keyword, fs::FILE_TEXT_READER* reader) {
  if (is(keyword, "Height")) {
    own_.height = reader->ReadInt();
  } else if (is(keyword, "Grid")) {
    for (float& g : own_.grid) g = static_cast<float>(reader->ReadFloat());
  } else if (is(keyword, "FixWorld")) {
    for (float& w : own_.world) w = static_cast<float>(reader->ReadFloat());
    // Marks the four numbers as given: without the flag LoadValue ignores them and WriteKeywords
    // leaves them out.
    own_.fixWorld = true;
  } else if (is(keyword, "AddSpline")) {
    char name[256];
    if (!items::readQuoted(reader, name, sizeof name)) return false;
    own_.references.push_back(name);
  } else if (is(keyword, "Color")) {
    char name[64];
    if (!reader->ReadKeyword(name, sizeof name)) return false;
    for (int i = 0; i < 6; ++i) {
      if (!is(name, kColourNames[i])) continue;
      std::int32_t value = 0;
      if (!reader->ReadExpression(&value)) return false;
      // The cast keeps the bits, so a colour with the top bit set survives as a negative decimal:
      // -1 reads back as 0xFFFFFFFF.
      own_.colours[i] = static_cast<std::uint32_t>(value);
      return true;
    }
    reader->Print(vel::MSG_ERROR, "Undefined keyword");
    return false;
  } else if (is(keyword, "ScaleBase")) {
    // Room for two axis letters and the terminator.
    char axes[3];
    if (!items::readQuoted(reader, axes, sizeof axes)) return false;
    own_.scaleBase = axes;
    // The letters become creation flags, which the viewer receives only when it is created. "XY"
    // turns the default 0x10 into 0x310. The text itself is kept for WriteKeywords.
    for (char c : own_.scaleBase) {
      if (c == 'X' || c == 'x') own_.creationFlags += 0x100;
      if (c == 'Y' || c == 'y') own_.creationFlags += 0x200;
    }
  } else {
    // A zero clears the bit instead of being ignored, because some options start on: "ShowGrid 0"
    // takes the default 0x3E to 0x2E.
    for (const Option& o : kOptions) {
      if (!is(keyword, o.name)) continue;
      if (reader->ReadInt() != 0) {
        own_.options |= o.bit;
      } else {
        own_.options &= ~o.bit;
      }
      return true;
    }
    return false;
  }
  return true;
}

bool DLG_ITEM_SPLINE::WriteKeywords(fs::FILE_TEXT_WRITER* writer) {
  // The height is left out only when it is 0, and the world only when none was given; the grid is
  // written even while it holds its defaults of -1. The first failed write ends the method.
  if ((own_.height != 0 && !items::writeInts(writer, "Height", &own_.height, 1)) ||
      !items::writeFloats(writer, "Grid", own_.grid, 2) ||
      (own_.fixWorld && !items::writeFloats(writer, "FixWorld", own_.world, 4)))
    return false;
  for (const std::string& name : own_.references)
    if (!items::writeQuoted(writer, "AddSpline", name.c_str())) return false;
  // Unset colours are written too. kUnsetColour comes out as 16843009 and reads back as the same
  // marker, so the viewer's own colour still applies.
  for (int i = 0; i < 6; ++i) {
    // Signed 32-bit decimals, as the reader's expressions take them.
    std::string line = std::string("Color ") + kColourNames[i] + " " +
                       std::to_string(static_cast<std::int32_t>(own_.colours[i]));
    if (!items::writeLine(writer, line.c_str())) return false;
  }
  // Without it the viewer's scaling would be lost on a save.
  if (!own_.scaleBase.empty() && !items::writeQuoted(writer, "ScaleBase", own_.scaleBase.c_str())) return false;
  // The bits are the current ones, including those toggled from the menu and the fixed world bit
  // that LoadValue adds.
  for (const Option& o : kOptions) {
    bool on = (own_.options & o.bit) != 0;
    // A default-on option that was cleared must stay cleared when read back.
    if (on || (kDefaultOptions & o.bit)) {
      std::string line = std::string(o.name) + (on ? " 1" : " 0");
      if (!items::writeLine(writer, line.c_str())) return false;
    }
  }
  return true;
}

}  // namespace gsf2

namespace gsf2 {

// One list for all items, handed out by reference so that the view preferences can replace its
// contents; LoadValue reads it for items without names of their own.
std::vector<std::string>& DLG_ITEM_SPLINE::References() {
  static std::vector<std::string> references;
  return references;
}

std::string& DLG_ITEM_SPLINE::StartFolder() {
  static std::string folder;
  return folder;
}

DLG_ITEM_SPLINE::~DLG_ITEM_SPLINE() {
  // The handles may be 0, or the windows may already be gone, hence the test before each is
  // touched.
  for (wcc::WindowHandle w : {toolBar_, viewer_}) {
    if (!ui::exists(w)) continue;
    ui::show(w, false);
    ui::destroy(w);
  }
}

// The caller owns the curve and releases it with curve::destroy.
curve::Curve* DLG_ITEM_SPLINE::LoadSplineFile(const char* path) {
  if (hasExtension(path, "bspl")) return wcc::LoadSplineChunked(path);
  if (hasExtension(path, "spl")) return wcc::LoadSplineText(path);
  return nullptr;
}

// An empty result means that the folder of the setup file could not be joined with the name; both
// callers then load nothing. A name the owner does not find is returned unchanged, so a full path
// still works.
std::string DLG_ITEM_SPLINE::resolve(const char* name) const {
  if (name[0] == '.') {
    char path[kPathCapacity] = {};
    if (!vel::path::getDirectory(path, GetDialog()->GetSourcePath()) || !vel::path::append(path, name)) return {};
    return path;
  }
  char found[kPathCapacity] = {};
  if (GSF_OWNER* owner = GetDialog()->GetOwner(); owner && owner->FindSourceFile(name, found)) return found;
  return name;
}

curve::Curve* DLG_ITEM_SPLINE::LoadReference(const char* name) const {
  std::string path = resolve(name);
  return path.empty() ? nullptr : LoadSplineFile(path.c_str());
}

bool DLG_ITEM_SPLINE::CreateControls(DLG_CREATE_CONTEXT& context) {
  reservedId_ = items::nextId(context);
  parent_ = context.parent;
  const wcc::RECT& layout = context.layout;
  toolBar_ = wcc::CreateToolBar(wcc::WS_CHILD | wcc::WS_VISIBLE, context.parent);
  commandBase_ = items::nextId(context);
  // The call above took the first identifier of the block; this sets aside the other 19. Commands
  // then fill commandBase_ + 0 to commandBase_ + 19, which is the range OnMessage tests, and the
  // viewer's identifier falls after it.
  if (context.nextId) *context.nextId += kCommandCount - 1;
  wcc::ToolBarAddBitmap(toolBar_, 2);
  wcc::ToolBarAddButton(toolBar_, 0, commandBase_ + kSave, 0, wcc::ToolBarAddString(toolBar_, "Save spline"));
  wcc::ToolBarAddSeparator(toolBar_);
  wcc::ToolBarAddButton(toolBar_, 1, commandBase_ + kDeleteKey, 0, wcc::ToolBarAddString(toolBar_, "Delete keypoint"));
  wcc::ToolBarAddSeparator(toolBar_);
  wcc::ToolBarAddButton(toolBar_, 2, commandBase_ + kViewPreferences, 0,
                        wcc::ToolBarAddString(toolBar_, "View preferences..."));
  wcc::ToolBarAddButton(toolBar_, 3, commandBase_ + kEditorPreferences, 0,
                        wcc::ToolBarAddString(toolBar_, "Editor preferences..."));
  // With a layout top of 0 and the default height of 400, the tool bar takes 0 to 26, the viewer
  // 26 to 426, and the next item starts from 431. Without a tool bar the viewer moves up into its
  // place.
  int top = layout.top;
  if (ui::exists(toolBar_)) {
    ui::move(toolBar_, ui::Rect{layout.left, top, layout.right, top + kToolBarHeight}, false);
    top += kToolBarHeight;
  }
  // Must come before sendOptions below, which carries the bit to the viewer.
  if (IsReadOnly()) own_.options |= kReadOnlyOption;
  wcc::RECT area{layout.left, top, layout.right, top + own_.height};
  viewer_ = wcc::CreateSplineViewer(wcc::WS_VISIBLE, context.parent, items::nextId(context), &area,
                                    static_cast<std::int32_t>(own_.creationFlags));
  sendOptions();
  // The viewer's present colours fill the entries the setup file left unset, since the record is
  // sent as a whole. The returned block belongs to this method and is freed after use.
  if (wcc::COLORREF* colours = wcc::SplineViewerGetColors(viewer_)) {
    wcc::SPLINE_COLORS record;
    for (int i = 0; i < 6; ++i) record.colour[i] = own_.colours[i] != kUnsetColour ? own_.colours[i] : colours[i];
    wcc::SplineViewerSetColors(viewer_, &record);
    datacompile::freeBlock(colours);
  }
  finishLayout(context, top + own_.height + 5);
  return true;
}

// Sends the complete set, not just a changed bit: own_.options has to be up to date, or the viewer
// loses what it was showing.
void DLG_ITEM_SPLINE::sendOptions() { wcc::SplineViewerSetStyle(viewer_, static_cast<std::int32_t>(own_.options)); }

// A missing variable or an unreadable file is not a failure: the viewer is disabled, no references
// are added and the result is still true.
bool DLG_ITEM_SPLINE::LoadValue(const GSF_FILE* file) {
  const char* name = nullptr;
  std::string path;
  if (file && file->GetText(GetName(), GetIndex(), &name) && name && name[0]) path = resolve(name);
  // Kept even if the load below fails; an absent variable empties it.
  cstl::copyStringBounded(own_.path, path.c_str(), kPathCapacity);
  curve::Curve* loaded = path.empty() ? nullptr : LoadSplineFile(own_.path);
  if (!loaded) {
    ui::enable(viewer_, false);
    return true;
  }
  wcc::SplineViewerSetCurve(viewer_, loaded, true);
  curve::destroy(loaded);
  // Both steps must be positive. The defaults of -1 therefore leave the viewer's own steps in
  // force.
  if (own_.grid[0] > 0.000001f && own_.grid[1] > 0.000001f) wcc::SplineViewerSetGridSteps(viewer_, own_.grid);
  if (own_.fixWorld) {
    own_.options |= kFixedWorldOption;
    sendOptions();
    // The y axis turned upside down for the screen.
    float range[4] = {own_.world[0], -own_.world[3], own_.world[2], -own_.world[1]};
    // "FixWorld 0 -2 10 5" arrives as 0, -5, 10, 2. Negating y reverses the order of its two
    // limits, so entries 1 and 3 also change places to keep the smaller one first.
    wcc::SplineViewerSetViewRange(viewer_, range);
  }
  // Names from "AddSpline" go through resolve; the shared list already holds the paths found by
  // the folder scan and is loaded as it stands. A reference that does not load is passed over.
  auto addReference = [&](const std::string& reference, bool relative) {
    curve::Curve* c = relative ? LoadReference(reference.c_str()) : LoadSplineFile(reference.c_str());
    if (!c) return;
    wcc::SplineViewerAddBackground(viewer_, c, true);
    curve::destroy(c);
  };
  // The item's own names replace the shared list rather than adding to it. From the shared list
  // the item's own file is skipped, so the edited curve is not also its own background.
  if (own_.references.empty()) {
    for (const std::string& reference : References())
      if (!reference.empty() && cstl::compareNoCase(reference.c_str(), own_.path) != 0) addReference(reference, false);
  } else {
    for (const std::string& reference : own_.references) addReference(reference, true);
  }
  return true;
}

// The extension chooses the writer. An empty path or another extension matches neither, leaves
// saved false and ends in the error box.
bool DLG_ITEM_SPLINE::SaveSpline() {
  curve::Curve* c = wcc::SplineViewerGetCurve(viewer_);
  bool saved = false;
  if (c && hasExtension(own_.path, "bspl")) saved = wcc::SaveSplineChunked(c, own_.path);
  if (c && hasExtension(own_.path, "spl")) saved = wcc::SaveSplineText(c, own_.path);
  curve::destroy(c);
  // A failed save keeps the edits marked, so that closing still asks.
  if (saved) {
    modified_ = false;
  } else {
    wcc::MessageErrorF("Can't save spline %s", own_.path);
  }
  return saved;
}

// Leaves modified_ alone, because the spline's own file is not written here.
bool DLG_ITEM_SPLINE::SaveToStream(fs::FILE_STREAM* stream) {
  if (!stream) return false;
  if (!hasExtension(own_.path, "bspl")) {
    stream->Close();
    return false;
  }
  curve::Curve* c = wcc::SplineViewerGetCurve(viewer_);
  bool ok = wcc::WriteSplineChunked(c, stream);
  curve::destroy(c);
  return ok;
}

std::vector<ui::MenuEntry> DLG_ITEM_SPLINE::menuEntries() const {
  auto entry = [&](const char* text, int offset, bool checked = false) {
    ui::MenuEntry e;
    e.text = text;
    e.command = commandBase_ + offset;
    e.checked = checked;
    return e;
  };
  // Takes the check mark from the option whose command has this offset, so the offsets in the menu
  // below must match those in kOptions.
  auto option = [&](const char* text, int offset) {
    for (const Option& o : kOptions)
      if (o.command == offset) return entry(text, offset, (own_.options & o.bit) != 0);
    return entry(text, offset);
  };
  // The three modes follow one another from the first offset: 2, 3, 4 on the left and 5, 6, 7 on
  // the right. command() subtracts the first offset to get the mode back.
  auto extrapolation = [&](const char* text, bool before) {
    int first = before ? kLeftConstant : kRightConstant;
    int mode = wcc::SplineViewerGetExtrapolation(viewer_, before);
    ui::MenuEntry e;
    e.text = text;
    e.submenu = {entry("Constant", first, mode == 0), entry("Gradient", first + 1, mode == 1),
                 entry("Cycle", first + 2, mode == 2)};
    return e;
  };
  auto submenu = [](const char* text, std::vector<ui::MenuEntry> entries) {
    ui::MenuEntry e;
    e.text = text;
    e.submenu = std::move(entries);
    return e;
  };
  ui::MenuEntry deleteKey = entry("Delete keypoint", kDeleteKey);
  // A negative index means that no key is selected.
  deleteKey.enabled = wcc::SplineViewerGetSelectedKey(viewer_) >= 0;
  return {entry("Save spline", kSave),
          ui::MenuEntry{},
          extrapolation("Left extrapolation", true),
          extrapolation("Right extrapolation", false),
          ui::MenuEntry{},
          submenu("Change view", {option("Axes", 10), option("Graduation", 11), option("Numbers", 12),
                                  option("Grid", 13), option("Extrapolations", 14)}),
          ui::MenuEntry{},
          deleteKey,
          submenu("Edit params", {option("Linear free", 8), option("Snap to grid", 9),
                                  option("Fix 1st/last keypoints", 15), option("Fixed world", 16),
                                  option("Clamp spline", 17)}),
          ui::MenuEntry{},
          entry("View preferences...", kViewPreferences),
          entry("Editor preferences...", kEditorPreferences)};
}

void DLG_ITEM_SPLINE::contextMenu(int x, int y) {
  ui::Point at{x, y};
  // From the keyboard: at the viewer's corner.
  if (x == -1 || y == -1) {
    ui::Rect r = ui::screenRect(viewer_);
    at = ui::Point{r.left, r.top};
  }
  int picked = ui::popupMenu(parent_, menuEntries(), at);
  // 0 is a menu closed without a choice.
  if (picked == 0) return;
  // The pick reaches the window as its command, as a tool bar button's does.
  ui::Event e;
  // The source is not filled in; OnMessage recognises a menu pick by its source of 0.
  e.type = ui::EventType::Command;
  e.id = picked;
  ui::send(parent_, e);
}

// The result tells whether event.result was set, not whether the offset was known: only kSave
// returns true, even when the save itself failed.
bool DLG_ITEM_SPLINE::command(int offset, ui::Event& event) {
  switch (offset) {
    case kSave:
      event.result = SaveSpline() ? 1 : 0;
      return true;
    case kDeleteKey: {
      int key = wcc::SplineViewerGetSelectedKey(viewer_);
      if (key < 0) {
        ui::beep();
      } else if (wcc::SplineViewerRemoveKey(viewer_, key)) {
        modified_ = true;
      }
      return false;
    }
    case kLeftConstant:
    case kLeftConstant + 1:
    case kLeftConstant + 2:
    case kRightConstant:
    case kRightConstant + 1:
    case kRightConstant + 2: {
      bool before = offset < kRightConstant;
      // Offset 6 gives the right side and 6 - 5 = 1, the gradient mode.
      wcc::SplineViewerSetExtrapolation(viewer_, before, offset - (before ? kLeftConstant : kRightConstant));
      modified_ = true;
      return false;
    }
    case kViewPreferences: {
      // The dialog changes the viewer's style directly, so own_.options is stale after Ok until it
      // is copied back; the next toggle would otherwise send the old bits.
      _GSF_SPLINE_VIEW_INFO preferences(viewer_);
      // What the dialog chose the item keeps, for its next commands.
      if (preferences.Show(parent_) == wcc::IDOK)
        own_.options = static_cast<std::uint32_t>(wcc::SplineViewerGetStyle(viewer_));
      return false;
    }
    default:
      break;
  }
  // The remaining offsets with an effect are 8 to 17, each flipping one bit of the options.
  // modified_ is not touched.
  for (const Option& o : kOptions)
    if (o.command == offset) {
      own_.options ^= o.bit;
      sendOptions();
    }
  return false;
}

bool DLG_ITEM_SPLINE::OnMessage(wcc::WindowHandle, ui::Event& event) {
  // The tool bar's buttons and the context menu's entries (which have no source).
  if (event.type == ui::EventType::Command && toolBar_ && (event.source == toolBar_ || event.source == 0)) {
    // Source 0 does not say whose menu it was, so the range test is what keeps out commands of
    // other items. With a base of 101, identifier 119 is offset 18, the view preferences.
    int offset = event.id - commandBase_;
    return offset >= 0 && offset < kCommandCount && command(offset, event);
  }
  if (event.type == ui::EventType::ContextMenu && viewer_ &&
      (event.source == viewer_ || event.source == toolBar_)) {
    contextMenu(event.x, event.y);
    return true;
  }
  // The viewer must still exist at this point, because SaveSpline takes the curve from it.
  if (event.type == ui::EventType::Destroy) {
    // Asked once: the answer settles the edits either way.
    if (modified_ && wcc::MessageYesNoF("Save spline %s?", own_.path) == wcc::IDYES) SaveSpline();
    modified_ = false;
    return false;
  }
  // The handle in wParam tells this viewer's notices from those of another spline viewer. Codes
  // other than the two below are consumed without marking an edit.
  if (event.type == ui::EventType::User && event.message == wcc::SVM_NOTIFY && viewer_ &&
      event.wParam == static_cast<std::uint64_t>(viewer_)) {
    const auto* notice = reinterpret_cast<const wcc::SPLINE_NOTIFY*>(event.lParam);
    if (notice && (notice->code == wcc::kNotifyChanged || notice->code == wcc::kNotifyKeys)) modified_ = true;
    return true;
  }
  return false;
}

bool DLG_ITEM_SPLINE::MoveControls(wcc::WindowHandle, int) {
  if (!ui::exists(viewer_)) return true;
  const wcc::RECT& layout = parentLayout();
  ui::Rect r = ui::rect(viewer_);
  float range[4] = {};
  // Read before the move, so that the range put back afterwards is the one the user had. Only the
  // sides follow the layout; the top and the height stay.
  bool ranged = wcc::SplineViewerGetViewRange(viewer_, range);
  ui::move(viewer_, ui::Rect{layout.left, r.top, layout.right, r.top + own_.height}, true);
  // The same world over the new size.
  if (ranged) wcc::SplineViewerSetViewRange(viewer_, range);
  return true;
}

}  // namespace gsf2
