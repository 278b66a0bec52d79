#pragma once

#include <string>

#include "setup/toolkit/dialog_handler.h"

namespace gsf2 {

// The "Spline view preferences" of one spline viewer: which parts it shows,
// and the spline files under a folder that become every item's reference
// curves. A row is checked or cleared by activating it (double click).
class _GSF_SPLINE_VIEW_INFO : public wcc::DIALOG_HANDLER {
 public:
  enum Control : int {
    kOk = 1,
    kCancel = 2,
    kBrowse = 19,
    kList = 20,
  };

  explicit _GSF_SPLINE_VIEW_INFO(wcc::WindowHandle viewer) : viewer_(viewer) {}
  // Modal over the parent; IDOK after Ok, 0 after Cancel.
  int Show(wcc::WindowHandle parent);

  bool OnInitDialog() override;
  bool OnCommand(int id, wcc::Code code, wcc::WindowHandle control) override;
  bool OnNotify(int id, const wcc::NOTIFY_HEADER& header, std::intptr_t* result) override;

  // Whether the list's row is checked.
  static bool RowChecked(wcc::WindowHandle list, int row);

 private:
  // Appends the folder's spline files, and those of its folders, depth first.
  void scan(const std::string& folder);
  void accept();
  wcc::WindowHandle list() const;

  wcc::WindowHandle viewer_;
};

}  // namespace gsf2
