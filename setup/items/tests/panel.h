/*
 * Turns item lines into a dialog in a headless window, with a Setup section ready in the file, and
 * records the notifications the dialog sends.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/headless.h"
#include "setup/format/gsf_file.h"
#include "setup/format/setup_section.h"
#include "setup/format/tests/section_io.h"
#include "setup/items/dialog_host.h"
#include "setup/items/dialog_section.h"

namespace items_test {

namespace ui = platform::ui;
using gsf2::DIALOG_SECTION;

// A dialog read from the item lines, shown in a headless window over one
// Setup section; the window passes its controls' notifications to the dialog.
struct Panel {
  MessageCapture out;
  std::unique_ptr<DIALOG_SECTION> dialog;
  // Holds a raw pointer to dialog, so it is declared later and destroyed first.
  std::unique_ptr<gsf2::DIALOG_HOST> window;
  gsf2::GSF_FILE file;
  gsf2::SETUP_SECTION* setup = new gsf2::SETUP_SECTION(nullptr, "S", nullptr);
  ui::Widget host = 0;
  int nextId = 100;
  std::vector<gsf2::DLG_ITEM_NOTIFY> notices;
  std::vector<std::string> texts;

  explicit Panel(const std::string& items) {
    ui::headless::start();
    dialog = readSection<DIALOG_SECTION>(" \n" + items + ".End\n", &out);
    file.AddSection(setup, false, true);
    // Without a dialog the window stays null and host 0, so a test checks dialog before it calls
    // deliver or item.
    if (!dialog) return;
    dialog->SetNotify([this](const gsf2::DLG_ITEM_NOTIFY& n) {
      notices.push_back(n);
      // Null text becomes an empty string, which keeps texts and notices in step, index for index.
      texts.push_back(n.text ? n.text : "");
    });
    window = std::make_unique<gsf2::DIALOG_HOST>(dialog.get());
    window->Create("", 600, 400, &nextId);
    host = window->Window();
  }
  bool deliver(ui::Event& e) { return dialog->OnMessage(host, e); }
  template <class T>
  T* item(int i) {
    return static_cast<T*>(dialog->GetItem(i));
  }
};

}  // namespace items_test
