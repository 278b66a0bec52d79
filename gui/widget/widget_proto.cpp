/*
 * Fills a tree of widget prototypes from a UI file and reads it again when the file changes.
 * load() resolves the name, then loadResolved() reads and parses the text; only after a successful
 * parse does it touch the stored path, the time stamp and the lists that the reader refills.
 * reload() enters at loadResolved(), since the stored path is already resolved. A prototype owns
 * its strings, properties, connections and children and frees them with itself.
 */
#include "gui/widget/widget_proto.h"

#include <tinyxml.h>

#include <cstring>
#include <new>

#include "app/vels/options.h"
#include "core/cstl/strings.h"
#include "core/log/log_level.h"
#include "core/log/log_sink.h"
#include "core/vel/path.h"
#include "datacompile/block/block.h"
#include "fs/drives/drive.h"
#include "fs/drives/errors.h"
#include "fs/drives/system.h"
#include "gui/widget/ui_reader.h"

namespace widget::gui {

namespace {

constexpr char kChannel[] = "GUI:UI";
constexpr char kRootOption[] = "UI_Root";
constexpr std::size_t kUiPathCapacity = 256;  // 255 characters and the terminator

// "UI_Root" is read by the first load of the program and kept.
struct UiRoot {
  bool read = false;
  bool exists = false;
  char folder[kUiPathCapacity] = {};
};
UiRoot gUiRoot;

// The file a load reads: below the "UI_Root" folder unless the name has a
// drive; false when the result passes 255 characters.
bool resolveUiPath(const char* path, char (&out)[kUiPathCapacity]) {
  // The flag is set whatever the lookup gives, so a missing option is remembered too and not asked
  // for again.
  if (!gUiRoot.read) {
    gUiRoot.read = true;
    gUiRoot.exists = vels::getStringOption(nullptr, kRootOption, gUiRoot.folder, sizeof gUiRoot.folder) == 1;
  }
  if (std::strlen(path) >= kUiPathCapacity) return false;
  // A name such as "d:\menu.ui" has its colon at index 1 and is copied as it stands. The empty
  // name is tested first, because its array may end before index 1.
  if (!gUiRoot.exists || path[0] == '\0' || path[1] == ':') {
    std::memcpy(out, path, std::strlen(path) + 1);
    return true;
  }
  // The join is made and measured in a buffer of its own, so out is written only when the whole
  // result and its terminator fit.
  char joined[vel::path::kMaxPath];
  cstl::copyStringBounded(joined, gUiRoot.folder, sizeof joined);
  if (!vel::path::append(joined, path) || std::strlen(joined) >= kUiPathCapacity) return false;
  std::memcpy(out, joined, std::strlen(joined) + 1);
  return true;
}

// The file system's own forward refuses write times on every drive kind, so
// the stamp is asked of the drive that owns the file; 0 when it cannot tell.
std::uint64_t fileTimeOf(const char* path) {
  char normalized[fs::kHostPathCapacity];
  if (fs::System::NormalizePath(path, normalized, sizeof normalized) != fs::FS_ERROR_NONE) return 0;
  fs::DRIVE* drive = fs::System::FindDrive(normalized);
  std::uint64_t stamp = 0;
  if (!drive || drive->GetFileTime(normalized, &stamp) != fs::FS_ERROR_NONE) return 0;
  return stamp;
}

struct ClassEntry {
  const char* name;
  WidgetClass code;
};

// Tried in this order; "QLabel" depends on the pixmap and is decided apart.
constexpr ClassEntry kClasses[] = {
    {"QMainWindow", kClassRoot},
    {"QVBoxLayout", kClassVerticalLayout},
    {"QHBoxLayout", kClassHorizontalLayout},
    {"SwfWidget", kClassFlash},
    {"SwfFlashInstanceWidget", kClassFlash},
    {"SwfMovieWidget", kClassFlashMovie},
    {"SwfTextWidget", kClassFlashText},
    {"SwfButton", kClassButton},
    {"SwfMovieControllerWidget", kClassFlashMovieController},
    {"SwfTextController", kClassFlashTextController},
    {"QTextEdit", kClassTextInput},
    {"Navigation", kClassNavigation},
    {"SoundEvent", kClassSoundEvent},
    {"LuaEvent", kClassLuaEvent},
};

}  // namespace

WidgetProto::~WidgetProto() {
  for (char* field : {sourcePath, pixmap.texName, text.text, text.label, text.fontName, flash.sbfFileName,
                      flash.flashName, animation.movieName, animation.startLabel, animation.endLabel, name,
                      className, sourceFile})
    datacompile::freeBlock(field);
  // Deleting a child runs this destructor on it, so the whole subtree goes; a child must therefore
  // stand in one parent's list only.
  for (WidgetProto* child : children) delete child;
  clearProperties();
  clearConnections();
}

bool WidgetProto::setString(char*& field, const char* text) {
  char* copy = nullptr;
  if (text) {
    // The copy is made before the old block is freed, so a failed allocation keeps the old value,
    // and text may point into the field being replaced.
    copy = datacompile::copyString(text);
    if (!copy) return false;
  }
  datacompile::freeBlock(field);
  field = copy;
  return true;
}

bool WidgetProto::load(const char* path) {
  char full[kUiPathCapacity];
  if (!path || !resolveUiPath(path, full)) {
    vel::logSinkf(vel::MSG_WARNING, kChannel, "%s: the UI file's path passes %zu characters", path ? path : "(null)",
                  kUiPathCapacity - 1);
    return false;
  }
  return loadResolved(full);
}

bool WidgetProto::loadResolved(const char* path) {
  std::uint64_t size = 0;
  void* data = fs::System::LoadFile(path, nullptr, 0, &size);
  if (!data) {
    vel::logSinkf(vel::MSG_WARNING, kChannel, "%s: the UI file cannot be read", path);
    return false;
  }
  TiXmlDocument document;
  bool parsed = detail::parseUiText(document, path, data, size);
  datacompile::freeBlockAligned(data);
  if (!parsed) return false;
  // The stored path may be this very string (a reload).
  if (path != sourcePath) setString(sourcePath, path);
  // On a reload, path is sourcePath itself; replacing that field above would have freed the string
  // still needed here.
  fileTime = fileTimeOf(path);
  clearReadLists();
  return detail::readUiDocument(document, *this);
}

bool WidgetProto::reloadIfChanged() {
  // Any difference counts, an older stamp included. Where the drive cannot tell the time, both
  // values are 0 and no reload follows.
  if (!sourcePath || fileTimeOf(sourcePath) == fileTime) return false;
  return reload();
}

bool WidgetProto::reload() {
  if (!sourcePath) return false;
  initialised = false;
  return loadResolved(sourcePath);
}

WidgetClass WidgetProto::classOf() const {
  if (!className) return kClassWidget;
  for (const ClassEntry& entry : kClasses)
    if (cstl::compareNoCase(className, entry.name) == 0) return entry.code;
  // A "QLabel" whose texName is "logo" becomes a picture; with a null or empty texName it becomes
  // a text.
  if (cstl::compareNoCase(className, "QLabel") == 0)
    return pixmap.texName && pixmap.texName[0] ? kClassPicture : kClassText;
  return kClassWidget;
}

Property* WidgetProto::findProperty(const char* propertyName) const {
  for (Property* p : properties)
    if (cstl::compareNoCase(p->name(), propertyName) == 0) return p;
  return nullptr;
}

// Searches direct children only. One without a name or class is passed over before strcmp could
// read a null pointer.
WidgetProto* WidgetProto::findChild(const char* childName, const char* childClass) const {
  if (!childName || !childClass) return nullptr;
  for (WidgetProto* child : children)
    if (child->name && child->className && std::strcmp(child->name, childName) == 0 &&
        std::strcmp(child->className, childClass) == 0)
      return child;
  return nullptr;
}

// Null means that either the prototype or its place in the list could not be had; otherwise this
// prototype owns the child.
WidgetProto* WidgetProto::addEmptyChild() {
  auto* child = new (std::nothrow) WidgetProto;
  if (child && !addChild(child)) {
    delete child;
    return nullptr;
  }
  return child;
}

// Once listed, the property is deleted by clearProperties(), so it must come from new and have no
// other owner.
bool WidgetProto::addProperty(Property* property) { return properties.pushBack(property); }

bool WidgetProto::addChild(WidgetProto* child) { return children.pushBack(child); }

void WidgetProto::clearReadLists() {
  clearProperties();
  clearConnections();
  // The children themselves stay, with their other fields; only their lists are emptied, down the
  // whole tree.
  for (WidgetProto* child : children) child->clearReadLists();
}

void WidgetProto::clearProperties() {
  for (Property* p : properties) delete p;
  properties.clear();
}

void WidgetProto::clearConnections() {
  while (WidgetConnection* c = connections.head()) {
    // The connection carries its own list links, so it must be unlinked before it is deleted.
    connections.remove(c);
    delete c;
  }
}

}  // namespace widget::gui
