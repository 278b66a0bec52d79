#pragma once

#include <string>
#include <vector>

#include "math/curve/curve.h"

namespace fs {
class FILE_STREAM;
}
#include "setup/items/dlg_item.h"

namespace gsf2 {

// A Text variable that names a spline file, shown and edited in the spline viewer.
class DLG_ITEM_SPLINE : public DLG_ITEM_OF<DLG_ITEM_SPLINE, DLG_SPLINE> {
 public:
  static constexpr std::uint32_t kDefaultOptions = 0x3E;
  static constexpr std::uint32_t kUnsetColour = 0x01010101;

  // Command offsets from the command base.
  enum Command : int {
    kSave = 0,
    kDeleteKey = 1,
    kLeftConstant = 2,
    kRightConstant = 5,
    kViewPreferences = 18,
    kEditorPreferences = 19,
    kCommandCount = 20
  };

  using DLG_ITEM_OF::DLG_ITEM_OF;
  // Hides and destroys its windows.
  ~DLG_ITEM_SPLINE() override;
  // A spline item cannot be an array.
  DLG_ITEM* CloneElement(int) const override { return nullptr; }
  bool CreateControls(DLG_CREATE_CONTEXT& context) override;
  bool OnMessage(wcc::WindowHandle window, platform::ui::Event& event) override;
  bool MoveControls(wcc::WindowHandle window, int x) override;
  bool LoadValue(const GSF_FILE* file) override;

  // Writes the viewer's curve to the spline path; false (after an error box)
  // when it could not. The modified flag is cleared only by a save that worked.
  bool SaveSpline();
  // A spline file by its extension, "bspl" or "spl"; null for another.
  static curve::Curve* LoadSplineFile(const char* path);
  // A name starting with '.' is taken beside the setup file of the dialog.
  curve::Curve* LoadReference(const char* name) const;
  // With a "bspl" spline path, the viewer's curve in that form to the stream,
  // which is closed whatever the outcome; false for another path.
  bool SaveToStream(fs::FILE_STREAM* stream);

  // The reference curves every item without "AddSpline" names shows, and the
  // folder the preferences start in; both kept for the life of the process.
  static std::vector<std::string>& References();
  static std::string& StartFolder();

  std::uint32_t GetOptions() const { return own_.options; }
  std::uint32_t GetCreationFlags() const { return own_.creationFlags; }
  bool IsModified() const { return modified_; }
  const char* GetSplinePath() const { return own_.path; }
  int GetCommandBase() const { return commandBase_; }
  wcc::WindowHandle GetViewer() const { return viewer_; }
  wcc::WindowHandle GetToolBar() const { return toolBar_; }

 protected:
  bool ReadKeyword(const char* keyword, fs::FILE_TEXT_READER* reader) override;
  bool WriteKeywords(fs::FILE_TEXT_WRITER* writer) override;

 private:
  friend class DLG_ITEM_OF;
  struct Own {
    std::int32_t height = 400;
    std::uint32_t options = kDefaultOptions;
    std::uint32_t creationFlags = 16;
    std::string scaleBase;
    std::vector<std::string> references;
    bool fixWorld = false;
    float world[4] = {0, 0, 1, 1};
    float grid[2] = {-1, -1};
    std::uint32_t colours[6] = {kUnsetColour, kUnsetColour, kUnsetColour, kUnsetColour, kUnsetColour, kUnsetColour};
    char path[kPathCapacity] = {};
  } own_;
  bool command(int offset, platform::ui::Event& event);
  // The context menu's entries, checked and greyed from the current state.
  std::vector<platform::ui::MenuEntry> menuEntries() const;
  void contextMenu(int x, int y);
  void sendOptions();
  // The name as a full path: beside the setup file, along the owner's source
  // folders, or as it is.
  std::string resolve(const char* name) const;
  wcc::WindowHandle viewer_ = 0;
  wcc::WindowHandle toolBar_ = 0;
  int commandBase_ = 0;
  int reservedId_ = 0;
  bool modified_ = false;
};

}  // namespace gsf2
