/*
 * Builds message boxes and the colour, file and folder choosers on top of the platform's dialogs.
 * The printf-style message functions are stamped out by two macros that format through boxV and
 * end in MessageBoxText, where the flag bits become buttons and an icon. Opening and saving share
 * one routine, which packs the chosen paths into a block the caller owns. The custom colours are
 * the only state kept between calls.
 */
#include "setup/toolkit/common_dialogs.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/cstl/strings.h"
#include "setup/toolkit/app_windows.h"
#include "setup/toolkit/file_filter.h"

namespace wcc {
namespace ui = platform::ui;
namespace {

// The low four bits choose the buttons: flags 0x24 give 0x4, MB_YESNO. An unknown value falls back
// to a single OK button.
ui::Buttons buttonsOf(std::uint32_t flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return ui::Buttons::OkCancel;
    case MB_ABORTRETRYIGNORE: return ui::Buttons::AbortRetryIgnore;
    case MB_YESNOCANCEL: return ui::Buttons::YesNoCancel;
    case MB_YESNO: return ui::Buttons::YesNo;
    case MB_RETRYCANCEL: return ui::Buttons::RetryCancel;
    default: return ui::Buttons::Ok;
  }
}

// The next four bits choose the icon: flags 0x24 give 0x20, the question mark. Zero or an unknown
// value shows none.
ui::StockIcon iconOf(std::uint32_t flags) {
  switch (flags & MB_ICONMASK) {
    case MB_ICONERROR: return ui::StockIcon::Error;
    case MB_ICONQUESTION: return ui::StockIcon::Question;
    case MB_ICONWARNING: return ui::StockIcon::Warning;
    case MB_ICONINFORMATION: return ui::StockIcon::Information;
    default: return ui::StockIcon::None;
  }
}

// Text beyond kMessageCapacity - 1 characters is cut off by vsnprintf. A null format returns 0 and
// shows no box.
int boxV(WindowHandle owner, std::uint32_t flags, const char* format, va_list args) {
  if (!format) return 0;
  char buffer[kMessageCapacity];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  return MessageBoxText(owner, buffer, flags);
}

// A macro, because each function needs its own va_start on its own last named parameter; the
// shared work is in boxV.
#define WCC_MESSAGE(name, flags)                    \
  int name(const char* format, ...) {               \
    va_list args;                                   \
    va_start(args, format);                         \
    int r = boxV(AppMainWindow(), flags, format, args); \
    va_end(args);                                   \
    return r;                                       \
  }
// The same with an explicit owner, where null selects the main window.
#define WCC_MESSAGE_EX(name, flags)                 \
  int name(WindowHandle owner, const char* format, ...) { \
    va_list args;                                   \
    va_start(args, format);                         \
    int r = boxV(owner ? owner : AppMainWindow(), flags, format, args); \
    va_end(args);                                   \
    return r;                                       \
  }

// Used when the caller passes no array; it lasts until the program ends and starts out all black.
COLORREF gCustomColours[16] = {};

// Returns false, with the caller's outputs untouched, when the dialog is not accepted or the
// result does not fit.
bool fileDialog(bool save, char** path, const char* folder, WindowHandle owner, const char* filter,
                const char* defaultExtension, const char* title, const char* name, std::uint32_t flags,
                std::uint32_t* outFlags, int* filterIndex) {
  if (!path) return false;
  ui::FileRequest request;
  request.owner = owner ? owner : AppMainWindow();
  request.save = save;
  // Several names are possible only when opening, and the overwrite question only when saving; the
  // flag for the other mode is ignored.
  request.multiple = !save && (flags & OFN_ALLOWMULTISELECT);
  request.confirmOverwrite = save && (flags & OFN_OVERWRITEPROMPT);
  request.title = title ? title : "";
  request.folder = folder ? folder : "";
  request.name = name ? name : "";
  request.defaultExtension = defaultExtension ? defaultExtension : "";
  request.filters = SplitFilter(filter);
  request.filterIndex = filterIndex ? *filterIndex : 0;
  ui::FileAnswer answer;
  if (!ui::fileDialog(request, answer)) return false;
  int capacity = request.multiple ? kMultiPathCapacity : kPathCapacity;
  // One path as it is, or the folder then the bare names.
  std::string block;
  if (answer.paths.size() == 1) {
    block = answer.paths[0];
    block.push_back('\0');
  } else {
    // The folder is taken from the first path alone, so the paths must share it. "/a/b.txt" and
    // "/a/c.txt" become "/a", "b.txt" and "c.txt", each followed by a NUL.
    const std::string& first = answer.paths[0];
    std::string dir = first.substr(0, first.find_last_of('/'));
    block = dir + '\0';
    for (const std::string& p : answer.paths) block += p.substr(p.find_last_of('/') + 1) + '\0';
  }
  // The extra NUL makes the double NUL by which a reader finds the end of the list.
  block.push_back('\0');
  // Tested before allocating, with both closing NULs counted, so a block is refused whole and not
  // cut short.
  if (static_cast<int>(block.size()) > capacity) return false;
  // The full capacity is allocated and zeroed, not just the used part. Ownership passes to the
  // caller, who needs delete[].
  char* out = new char[static_cast<std::size_t>(capacity)]();
  std::memcpy(out, block.data(), block.size());
  *path = out;
  if (filterIndex) *filterIndex = answer.filterIndex;
  if (outFlags) {
    // Only the first path is examined. Without a dot, npos + 1 wraps to 0 and the whole path is
    // compared.
    std::string ext = answer.paths[0].substr(answer.paths[0].find_last_of('.') + 1);
    bool differs = defaultExtension && cstl::compareNoCase(ext.c_str(), defaultExtension) != 0;
    *outFlags = flags | (differs ? OFN_EXTENSIONDIFFERENT : 0);
  }
  return true;
}

}  // namespace

int MessageBoxText(WindowHandle owner, const char* text, std::uint32_t flags) {
  return ui::messageBox(owner, text ? text : "", AppTitle(), buttonsOf(flags), iconOf(flags), (flags & MB_TOPMOST) != 0);
}

// The flags fix each function's icon and buttons. The return value is the pressed button's id from
// MessageBoxText, so the yes/no forms do not return a boolean.
WCC_MESSAGE(MessageInfoF, MB_ICONINFORMATION | MB_OK)
WCC_MESSAGE(MessageErrorF, MB_ICONERROR | MB_OK)
WCC_MESSAGE(MessageOkCancelF, MB_ICONWARNING | MB_OKCANCEL)
WCC_MESSAGE(MessageYesNoF, MB_ICONQUESTION | MB_YESNO)
WCC_MESSAGE(MessageYesNoCancelF, MB_ICONQUESTION | MB_YESNOCANCEL)
WCC_MESSAGE_EX(MessageErrorExF, MB_ICONERROR | MB_OK)
WCC_MESSAGE_EX(MessageOkCancelExF, MB_ICONWARNING | MB_OKCANCEL)
WCC_MESSAGE_EX(MessageYesNoExF, MB_ICONQUESTION | MB_YESNO)
WCC_MESSAGE_EX(MessageYesNoTopExF, MB_ICONQUESTION | MB_YESNO | MB_TOPMOST)
WCC_MESSAGE_EX(MessageYesNoCancelExF, MB_ICONQUESTION | MB_YESNOCANCEL)

bool ChooseColorDialog(COLORREF* colour, WindowHandle owner, COLORREF* custom) {
  if (!colour) return false;
  // A caller's own array must hold 16 entries, as all of them are read and may be shifted.
  COLORREF* keep = custom ? custom : gCustomColours;
  ui::Colour palette[16];
  for (int i = 0; i < 16; ++i) palette[i] = toColour(keep[i]);
  ui::Colour c = toColour(*colour);
  if (!ui::colourDialog(owner, c, palette)) return false;
  *colour = fromColour(c);
  // A colour the user made becomes the first custom colour.
  COLORREF* end = keep + 16;
  // A colour already in the list stays where it is, so choosing it again neither duplicates it nor
  // pushes another out.
  if (std::find(keep, end, *colour) == end) {
    // Moves entries 0 to 14 up one place and drops the last. The ranges overlap, so the copy must
    // run from the back; running forward would spread entry 0 over the whole array.
    std::copy_backward(keep, end - 1, end);
    keep[0] = *colour;
  }
  return true;
}

bool OpenFileDialog(char** path, const char* folder, WindowHandle owner, const char* filter,
                    const char* defaultExtension, const char* title, const char* name, std::uint32_t flags,
                    std::uint32_t* outFlags, int* filterIndex) {
  return fileDialog(false, path, folder, owner, filter, defaultExtension, title, name, flags, outFlags, filterIndex);
}

bool SaveFileDialog(char** path, const char* folder, WindowHandle owner, const char* filter,
                    const char* defaultExtension, const char* title, const char* name, std::uint32_t flags,
                    std::uint32_t* outFlags, int* filterIndex) {
  return fileDialog(true, path, folder, owner, filter, defaultExtension, title, name, flags, outFlags, filterIndex);
}

// The path buffer is written only on success.
bool BrowseForFolder(char* path, WindowHandle owner, const char* start, const char* title, const char* root) {
  if (!path) return false;
  std::string chosen;
  if (!ui::folderDialog(owner ? owner : AppMainWindow(), title ? title : "", start ? start : "", root ? root : "",
                        chosen))
    return false;
  // At most 259 characters fit beside the NUL. A longer path is refused, since a shortened one
  // would name a different folder.
  if (chosen.size() >= static_cast<std::size_t>(kPathCapacity)) return false;
  cstl::copyStringBounded(path, chosen.c_str(), kPathCapacity);
  return true;
}

}  // namespace wcc
