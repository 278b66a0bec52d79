/*
 * Drives a menu through the whole widget pipeline so that tests act on a live tree. SetUp creates
 * the singletons, then importMenu turns the UI text into section bytes and feeds them to the
 * importer, and only after that can a script ask the factory for the tree by its top name. The
 * importer is given the address of those bytes, so they stay in a member until releaseMenu passes
 * the same address back. TearDown runs the script base's teardown first, releases the section
 * while its importer still exists, and destroys the singletons in the reverse of their creation.
 */
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/game/gprj/language_io.h"
#include "app/ornp/hdl_cmd_manager.h"
#include "app/vel/command_line.h"
#include "app/vels/options.h"
#include "bindings/root.h"
#include "datacompile/image/image_format.h"
#include "fs/drives/system.h"
#include "fs/streams/file_bin_reader.h"
#include "gui/widget/game/game_widgets_factory.h"
#include "gui/widget/widget.h"
#include "gui/widget/widget_factory.h"
#include "gui/widget/widget_file.h"
#include "gui/widget/widget_importer.h"
#include "gui/widget/widget_proto.h"
#include "scene/hdl_import.h"
#include "script/lua/wrap/object_handle.h"
#include "script/tests/script_fixture.h"
#include "tools/image_writer/image_writer.h"
#include "tools/stringtable/tests/table_fixture.h"

namespace bindingtest {

// A menu of three levels below its top, read from a UI file, compiled into a
// "Widget" section and handed to the importer as the scene loader would; a
// one-key English table made by the table writer; the widget factory with the
// game's hook; and a
// script state with every binding. MENU is the tree the script had the
// factory build, FACTORY the factory; menu is MENU's widget.
class WidgetBindingTest : public scripttest::ScriptTest {
 protected:
  // The text of Title is the key "hud.lap", the one key that the table in SetUp defines. The five
  // labels under Game share a class, so only their names set them apart.
  static constexpr char kMenuUi[] =
      "<ui>\n"
      " <widget class=\"QWidget\" name=\"Menu\">\n"
      "  <property name=\"geometry\"><rect><x>0</x><y>0</y><width>1280</width><height>720</height></rect></property>\n"
      "  <widget class=\"QWidget\" name=\"Panel\">\n"
      "   <property name=\"geometry\"><rect><x>10</x><y>20</y><width>300</width><height>200</height></rect></property>\n"
      "   <widget class=\"Navigation\" name=\"Nav\">\n"
      "    <widget class=\"QWidget\" name=\"Row\">\n"
      "     <widget class=\"Navigation\" name=\"InnerNav\"/>\n"
      "    </widget>\n"
      "   </widget>\n"
      "   <widget class=\"QLabel\" name=\"Title\"><property name=\"text\"><string>hud.lap</string></property></widget>\n"
      "   <widget class=\"QTextEdit\" name=\"Entry\"/>\n"
      "  </widget>\n"
      "  <widget class=\"QWidget\" name=\"Game\">\n"
      "   <widget class=\"QLabel\" name=\"CarHSLWidgetS\"/>\n"
      "   <widget class=\"QLabel\" name=\"NitroAdditionalWidget1\"/>\n"
      "   <widget class=\"QLabel\" name=\"HSLWidget\"/>\n"
      "   <widget class=\"QLabel\" name=\"CarView3D\"/>\n"
      "   <widget class=\"QLabel\" name=\"CarRotateView3D\"/>\n"
      "  </widget>\n"
      "  <widget class=\"SwfWidget\" name=\"Flash\">\n"
      "   <widget class=\"SwfMovieWidget\" name=\"Clip\"/>\n"
      "   <widget class=\"SwfTextWidget\" name=\"FlashText\"/>\n"
      "   <widget class=\"SwfTextController\" name=\"Caption\"/>\n"
      "   <widget class=\"SwfMovieControllerWidget\" name=\"Controller\"/>\n"
      "  </widget>\n"
      " </widget>\n"
      "</ui>\n";

  void SetUp() override {
    ScriptTest::SetUp();
    ASSERT_TRUE(ornp::createCmdManagerCollection());
    ASSERT_TRUE(vels::createRegistry());
    // A tab parts the key from its text. With "one" and "two" for the markers %1% and %2% the text
    // reads "Lap one of two". Both files must be on disk before the language load and importMenu
    // read them.
    std::vector<std::uint8_t> table = tabletest::build("\"hud.lap\"\tLap %1% of %2%\n", tabletest::named(u"English"));
    dir.write("prog/language/english/common.tbl", std::string(table.begin(), table.end()));
    dir.write("prog/menu.ui", menuUi());
    program_ = dir / "prog";
    ASSERT_TRUE(fs::System::Create(false));
    // The root pointer is borrowed from program_, a member that keeps its value from here on, so
    // it stays valid beyond this call.
    const char* roots[] = {program_.c_str()};
    fs::System::MountDrives(std::span<const char* const>(roots, 1));
    vel::COMMAND_LINE commandLine("brakkon2");
    ASSERT_TRUE(gprj::LANGUAGE_IO::CreateDefTable(&commandLine, program_.c_str()));
    ASSERT_TRUE(gprj::LANGUAGE_IO::loadLanguage());
    ASSERT_TRUE(widget::gui::WidgetFactory::create());
    widget::gui::WidgetFactory::get()->setGameHook(&widget::gui::createGameWidget);
    ASSERT_TRUE(sbf2::HDL_IMPORT_CLASS::createInstance());
    ASSERT_TRUE(widget::gui::WidgetImporter::create());
    importMenu();
    start();
    orn::luawrap::registerAll(L());
    ASSERT_TRUE(run("FACTORY = widget.gui.WidgetFactory.instance()"));
    // A fixture that wants no tree stops here with menu still null, but with the section imported
    // and FACTORY set for its scripts.
    if (!buildMenu()) return;
    ASSERT_TRUE(run("MENU = FACTORY:Create('Menu')"));
    lua_getglobal(L(), "MENU");
    // The check guards the cast below, since lua_touserdata returns an untyped block. menu only
    // borrows the object, while the MENU global keeps the handle reachable.
    ASSERT_TRUE(lua::wrap::isBox(L(), -1));
    menu = static_cast<widget::gui::Widget*>(static_cast<lua::wrap::ObjectHandle*>(lua_touserdata(L(), -1))->object);
    lua_pop(L(), 1);
  }
  void TearDown() override {
    ScriptTest::TearDown();
    releaseMenu();
    widget::gui::WidgetImporter::destroy();
    sbf2::HDL_IMPORT_CLASS::destroyInstance();
    widget::gui::WidgetFactory::destroy();
    gprj::LANGUAGE_IO::destroyInstance();
    fs::System::Destroy();
    vels::destroyRegistry();
    ornp::destroyCmdManagerCollection();
  }

  // The UI file the section is compiled from, and whether the fixture builds
  // its tree "Menu" into MENU.
  virtual std::string menuUi() const { return kMenuUi; }
  virtual bool buildMenu() const { return true; }

  // Needs a built tree, because menu stays null when buildMenu answers false. A bare name reaches
  // nested widgets too: "Title" is found although it lies under "Panel".
  widget::gui::Widget* child(const char* name) { return menu->getChildByName(name); }

  // The error text of a chunk, empty when it ran.
  std::string failure(const std::string& code) {
    if (!state()->loadBuffer(code.data(), code.size(), "=test")) return "<does not compile>";
    if (lua_pcall(L(), 0, 0, 0) == 0) return "";
    // Lua counts a number as a string here, so error(5) reads "5", while a thrown table gives the
    // placeholder.
    std::string text = lua_isstring(L(), -1) ? lua_tostring(L(), -1) : "<no text>";
    lua_pop(L(), 1);
    // Keeps the empty result for success alone: error('', 0) comes back as "<empty>".
    return text.empty() ? "<empty>" : text;
  }

  widget::gui::Widget* menu = nullptr;

 private:
  void importMenu() {
    widget::gui::WidgetProto proto;
    ASSERT_TRUE(proto.load((program_ + "/menu.ui").c_str()));
    widget::gui::WidgetRecordTree records;
    ASSERT_TRUE(records.build(proto));
    datacompile::ImageWriter writer;
    // The root and the separate number, string and color blocks are all added before the stream is
    // written, and records must live until then because the writer is handed its pointers.
    writer.add(records.root());
    for (const auto* p : records.numbers()) writer.add(p);
    for (const auto* p : records.strings()) writer.add(p);
    for (const auto* p : records.colors()) writer.add(p);
    ASSERT_TRUE(writer.writeStream(section_, 0, records.root()));
    std::unique_ptr<fs::FILE_BIN_READER> reader(
        fs::FILE_BIN_READER::createOnMemory(section_.data(), section_.size(), false));
    ASSERT_TRUE(widget::gui::WidgetImporter::get()->OnDataImport(nullptr, widget::gui::WidgetImporter::kVersion,
                                                                  section_.data(), reader.get(), 1, nullptr));
    // Reached only when each assertion above passed, so a failed import leaves releaseMenu nothing
    // to do.
    imported_ = true;
  }
  // Every tree built from the section goes with it.
  void releaseMenu() {
    if (!imported_) return;
    std::unique_ptr<fs::FILE_BIN_READER> reader(
        fs::FILE_BIN_READER::createOnMemory(section_.data(), section_.size(), false));
    widget::gui::WidgetImporter::get()->OnRelease(nullptr, widget::gui::WidgetImporter::kVersion, section_.data(),
                                                  reader.get(), 1);
  }

  std::string program_;
  // Must not be resized between import and release, since both calls are given the address of its
  // bytes.
  datacompile::ImageBuffer section_;
  bool imported_ = false;
};

}  // namespace bindingtest
