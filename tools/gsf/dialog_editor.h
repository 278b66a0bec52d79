#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "setup/format/gsf_document.h"
#include "setup/format/gsf_file.h"
#include "setup/format/system_root.h"
#include "setup/items/dialog_section.h"
#include "setup/items/dlg_item_notify.h"

namespace gsf_tool {

// What "gsf edit" does: loads a setup file through the setup system, shows
// one of its ".Dialog" sections in a window with the values of the file's
// Setup sections (and of those its headers include), prints every change
// notice, and on OK stores the values and saves each file whose text they
// changed, atomically.
class DIALOG_EDITOR {
 public:
  DIALOG_EDITOR(gsf2::SYSTEM_ROOT* system, std::FILE* out) : system_(system), out_(out) {}
  DIALOG_EDITOR(const DIALOG_EDITOR&) = delete;
  DIALOG_EDITOR& operator=(const DIALOG_EDITOR&) = delete;
  ~DIALOG_EDITOR();

  // The file, its includes, the dialog (the first one when name is null) and
  // the sections its templates name; false after a message.
  bool Load(const char* path, const char* dialogName);
  // Shows the window until OK, Cancel or its closing; 0 when it ended with
  // nothing to save or with every changed file saved, else 1.
  int Run();

  gsf2::DIALOG_SECTION* Dialog() const { return dialog_; }
  gsf2::GSF_FILE* File() { return &file_; }

 private:
  class EditWindow;
  struct Source {
    gsf2::GSF_DOCUMENT* document;
    std::string before;  // its text before the values were stored
  };

  bool addSections(gsf2::GSF_DOCUMENT* document, const char* section, bool included, int depth);
  bool addSource(gsf2::GSF_DOCUMENT* document);
  gsf2::GSF_DOCUMENT* included(gsf2::GSF_DOCUMENT* from, const char* file);
  bool attachTemplates(gsf2::DIALOG_SECTION* dialog, gsf2::GSF_DOCUMENT* from, int depth);
  // The dialog a template names, and the document it is in.
  gsf2::DIALOG_SECTION* findTemplate(gsf2::GSF_DOCUMENT* from, const char* file, const char* section,
                                     gsf2::GSF_DOCUMENT** where);
  void notice(const gsf2::DLG_ITEM_NOTIFY& notice);
  bool isPassword(const gsf2::DIALOG_SECTION* dialog, const gsf2::DLG_ITEM_NOTIFY& notice) const;
  // Stores the values and saves what changed; false when a save failed.
  bool save();

  gsf2::SYSTEM_ROOT* system_;
  std::FILE* out_;
  gsf2::GSF_DOCUMENT* document_ = nullptr;
  gsf2::DIALOG_SECTION* dialog_ = nullptr;
  gsf2::GSF_FILE file_;
  std::vector<Source> sources_;
  // Template files read with their dialogs, and the copies attached.
  std::map<std::string, std::unique_ptr<gsf2::GSF_DOCUMENT>> templateFiles_;
  std::vector<std::unique_ptr<gsf2::DIALOG_SECTION>> copies_;
};

// One line for a change notice: "changed", the variable (with "[i]" for an
// element), its type and its value; a password's text is not shown.
std::string FormatNotice(const gsf2::DLG_ITEM_NOTIFY& notice, bool hidden);

}  // namespace gsf_tool
