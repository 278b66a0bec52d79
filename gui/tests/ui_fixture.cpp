/*
 * Gives each test that reads UI files a registry, a mounted file system and a private copy of the
 * files, and turns prototype trees into text for comparison. The copy is made once and shared by
 * the whole process, while the registry and file system are built and torn down around every test.
 */
#include "ui_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/vels/options.h"
#include "fs/drives/system.h"

namespace guitest {

const TempDir& UiFilesTest::root() {
  static TempDir dir;
  // Static initialisation runs the copy once, on the first call, after dir exists to receive it.
  static bool copied = [] {
    std::filesystem::copy(GUI_TEST_UI_DIR, dir.path(), std::filesystem::copy_options::recursive);
    return true;
  }();
  (void)copied;
  return dir;
}

void UiFilesTest::SetUp() {
  ASSERT_TRUE(vels::createRegistry());
  // The option has to be added before a value can be written to it.
  ASSERT_NE(vels::addStringOption(nullptr, "UI_Root", 255), nullptr);
  ASSERT_EQ(vels::writeStringOption(nullptr, "UI_Root", root().path().c_str()), 1);
  ASSERT_TRUE(fs::System::Create(false));
  const char* roots[] = {root().path().c_str()};
  fs::System::MountDrives(roots);
}

// Undoes SetUp in reverse order.
void UiFilesTest::TearDown() {
  fs::System::Destroy();
  vels::destroyRegistry();
}

void UiFilesTest::stamp(const std::string& name, long seconds) {
  struct timespec when{};
  when.tv_sec = 1700000000 + seconds;
  // The first entry is the access time and the second the write time; both get the same whole
  // second.
  struct timespec both[2] = {when, when};
  ASSERT_EQ(utimensat(AT_FDCWD, pathOf(name).c_str(), both, 0), 0);
}

namespace {

// Writes one line per prototype, indented by one space per level, with "-" for a missing name or
// class, then recurses into the children in list order.
void describeInto(const widget::gui::WidgetProto& proto, int depth, std::string& out) {
  using namespace widget::gui;
  out += std::string(depth, ' ') + (proto.name ? proto.name : "-") + ":" + (proto.className ? proto.className : "-");
  for (Property* p : proto.properties) {
    out += std::string(" ") + p->name() + "=";
    switch (p->kind()) {
      case Property::kNumber: out += std::to_string(static_cast<PropertyNumber*>(p)->value); break;
      case Property::kString: out += std::string("'") + static_cast<PropertyString*>(p)->value() + "'"; break;
      case Property::kRect: {
        auto* r = static_cast<PropertyRect*>(p);
        out += "rect(" + std::to_string(r->x) + "," + std::to_string(r->y) + "," + std::to_string(r->width) + "," +
               std::to_string(r->height) + ")";
        break;
      }
      // The colour is printed in decimal, so 0xFFFF8001 appears as 4294934529.
      case Property::kColor: out += "argb(" + std::to_string(static_cast<PropertyColor*>(p)->argb) + ")"; break;
    }
  }
  for (WidgetConnection* c = proto.connections.head(); c; c = c->nextItem())
    out += std::string(" [") + c->sender + " " + std::to_string(c->signal) + " -> " + c->receiver + " " +
           std::to_string(c->slot) + "]";
  out += "\n";
  for (WidgetProto* child : proto.children) describeInto(*child, depth + 1, out);
}

}  // namespace

std::string describe(const widget::gui::WidgetProto& proto) {
  std::string out;
  describeInto(proto, 0, out);
  return out;
}

}  // namespace guitest
