/*
 * Lets the user choose what one spline viewer draws and which spline files serve as reference
 * curves for the whole process. Show builds the dialog and runs it, OnInitDialog fills it from the
 * viewer's style and the last folder used, and browsing replaces the rows with another scan. The
 * viewer and the shared list change only on Ok, in accept; the item that opened the dialog then
 * reads the new style back from the viewer. The start folder is shared too, but changes as soon as
 * a folder has been browsed.
 */
#include "setup/items/spline_view_info.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "core/cstl/strings.h"
#include "setup/items/spline_item.h"
#include "setup/toolkit/app_windows.h"
#include "setup/toolkit/common_dialogs.h"
#include "setup/toolkit/controls.h"
#include "setup/toolkit/spline_viewer_window.h"

namespace gsf2 {

namespace ui = platform::ui;

namespace {

// The five options with a check box, whose identifier is their command offset.
struct Shown {
  int id;
  std::int32_t bit;
  const char* text;
  int x;
  int y;
};
// The identifiers 10 to 14 share one dialog with the values of Control, so they must stay clear of
// 1, 2, 19 and 20.
constexpr Shown kShown[] = {{10, 0x2, "Show axes", 10, 20},
                            {11, 0x4, "Show gradient", 10, 30},
                            {12, 0x8, "Show numbers", 100, 20},
                            {13, 0x10, "Show grid", 100, 30},
                            {14, 0x20, "Show extrapolations", 195, 20}};

// A path's extension() includes the dot, hence ".spl" here where the item compares with "spl".
bool isSplineFile(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  return cstl::compareNoCase(extension.c_str(), ".spl") == 0 || cstl::compareNoCase(extension.c_str(), ".bspl") == 0;
}

bool isReference(const std::string& path) {
  for (const std::string& reference : DLG_ITEM_SPLINE::References())
    if (cstl::compareNoCase(reference.c_str(), path.c_str()) == 0) return true;
  return false;
}

}  // namespace

int _GSF_SPLINE_VIEW_INFO::Show(wcc::WindowHandle parent) {
  using namespace wcc;
  // -1 means the dialog was never shown. The item tests for IDOK alone, so this counts like
  // Cancel.
  if (!BeginTemplate(0x80C800C8, "Spline view preferences", POSITION{0, 0, 297, 221}, 0)) return -1;
  for (const Shown& s : kShown)
    AddItem(WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, POSITION{s.x, s.y, 80, 10}, s.id, kButtonClass, s.text);
  AddItem(WS_VISIBLE | BS_DEFPUSHBUTTON, 0, POSITION{185, 200, 50, 15}, kOk, kButtonClass, "Ok");
  AddItem(WS_VISIBLE, 0, POSITION{240, 200, 50, 15}, kCancel, kButtonClass, "Cancel");
  AddItem(WS_VISIBLE | LVS_REPORT, 0, POSITION{10, 80, 275, 110}, kList, kListViewClass, "");
  AddItem(WS_VISIBLE, 0, POSITION{205, 60, 80, 15}, kBrowse, kButtonClass, "Browse in folder...");
  return DoModal(parent);
}

wcc::WindowHandle _GSF_SPLINE_VIEW_INFO::list() const { return ui::findChild(Window(), kList); }

bool _GSF_SPLINE_VIEW_INFO::RowChecked(wcc::WindowHandle list, int row) { return ui::rowChecked(list, row); }

bool _GSF_SPLINE_VIEW_INFO::OnInitDialog() {
  // The check boxes and the column are set up before the scan below adds rows and checks them.
  ui::setFlag(list(), ui::kGrid | ui::kCheckBoxes, true);
  wcc::ListViewInsertColumn(list(), -1, "File name", -100, -1);
  std::int32_t style = wcc::SplineViewerGetStyle(viewer_);
  for (const Shown& s : kShown) wcc::ButtonSetCheck(Window(), s.id, (style & s.bit) != 0);
  // With no folder chosen yet the list stays empty until the user browses.
  if (!DLG_ITEM_SPLINE::StartFolder().empty()) scan(DLG_ITEM_SPLINE::StartFolder());
  return true;
}

void _GSF_SPLINE_VIEW_INFO::scan(const std::string& folder) {
  std::error_code failed;
  std::vector<std::filesystem::directory_entry> entries;
  // With the error code, a folder that cannot be opened gives an empty range instead of an
  // exception, and so adds no rows.
  for (const auto& entry : std::filesystem::directory_iterator(folder, failed)) entries.push_back(entry);
  // The iterator's order is unspecified; sorting keeps the rows in the same order from one scan to
  // the next.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.path() < b.path(); });
  for (const auto& entry : entries) {
    // A link could lead back up the tree: none is followed.
    if (entry.is_symlink(failed)) continue;
    std::string path = entry.path().string();
    if (entry.is_directory(failed)) {
      // Folders whose name starts with a dot are not entered.
      if (entry.path().filename().string()[0] != '.') scan(path);
    } else if (isSplineFile(entry.path())) {
      int row = wcc::ListViewInsertItem(list(), -1, 0, path.c_str(), -1, 0);
      // Rows already in the shared list start checked, so Ok without a change keeps them.
      ui::setRowChecked(list(), row, isReference(path));
    }
  }
}

// Rebuilds the backgrounds and the shared list from nothing, so that both match the checked rows.
// A reference whose file is not among the present rows drops out.
void _GSF_SPLINE_VIEW_INFO::accept() {
  while (wcc::SplineViewerGetBackgroundCount(viewer_) > 0) wcc::SplineViewerRemoveBackground(viewer_, 0);
  std::vector<std::string>& references = DLG_ITEM_SPLINE::References();
  references.clear();
  wcc::WindowHandle rows = list();
  for (int row = 0; row < ui::rowCount(rows); ++row) {
    if (!RowChecked(rows, row)) continue;
    std::string path = ui::cell(rows, row, 0);
    curve::Curve* c = DLG_ITEM_SPLINE::LoadSplineFile(path.c_str());
    // A file that no longer loads is left out of the list as well as the viewer.
    if (!c) continue;
    references.push_back(path);
    wcc::SplineViewerAddBackground(viewer_, c, true);
    curve::destroy(c);
  }
  std::int32_t style = wcc::SplineViewerGetStyle(viewer_);
  // Only the five bits with a check box change. With snapping on, a style of 0x7E and "Show grid"
  // cleared becomes 0x6E, and 0x40 survives.
  for (const Shown& s : kShown) style = wcc::ButtonGetCheck(Window(), s.id) ? (style | s.bit) : (style & ~s.bit);
  wcc::SplineViewerSetStyle(viewer_, style);
}

bool _GSF_SPLINE_VIEW_INFO::OnCommand(int id, wcc::Code, wcc::WindowHandle) {
  switch (id) {
    case kBrowse: {
      char folder[wcc::kPathCapacity] = {};
      // Leaving the folder box without a choice keeps the rows and the start folder as they were.
      if (!wcc::BrowseForFolder(folder, Window(), DLG_ITEM_SPLINE::StartFolder().c_str(),
                                "Start folder to file splines", nullptr))
        return true;
      ui::rowsClear(list());
      wcc::AppBeginWaitCursor();
      scan(folder);
      wcc::AppEndWaitCursor();
      // Remembered at once, so it outlasts a later Cancel.
      DLG_ITEM_SPLINE::StartFolder() = folder;
      return true;
    }
    case kOk:
      accept();
      EndDialog(wcc::IDOK);
      return true;
    case kCancel:
      EndDialog(0);
      return true;
    default:
      return false;
  }
}

bool _GSF_SPLINE_VIEW_INFO::OnNotify(int id, const wcc::NOTIFY_HEADER& header, std::intptr_t*) {
  if (id != kList || header.code != ui::Code::DoubleClick) return false;
  int row = wcc::ListViewGetSelection(list());
  if (row >= 0) ui::setRowChecked(list(), row, !RowChecked(list(), row));
  return true;
}

}  // namespace gsf2
