/*
 * Reads UI files into prototype trees the caller owns and turns each tree into the bytes of a
 * scene section. Reading goes through the widget factory to tell a list from a single UI file,
 * then loads every tree a second time, so that the results outlive the factory. It changes the
 * file system's current folder and puts it back before returning. Writing flattens a tree into
 * records and has the image writer lay them out from the root.
 */
#include "tools/widgetc/widget_compile.h"

#include <cctype>
#include <filesystem>

#include "datacompile/writer/image_buffer.h"
#include "fs/drives/system.h"
#include "gui/widget/widget_factory.h"
#include "gui/widget/widget_file.h"
#include "tools/image_writer/image_writer.h"

namespace widgetc {

namespace {

// The longest absolute path accepted: 255 characters pass and 256 are refused.
constexpr std::size_t kPathCapacity = 255;

}  // namespace

bool readWidgetInput(const std::string& path, std::vector<std::unique_ptr<widget::gui::WidgetProto>>* protos,
                     bool* isList, std::string* error) {
  using widget::gui::WidgetFactory;
  using widget::gui::WidgetProto;
  // Made absolute first, so that the path still names the same file once the current folder
  // changes.
  std::string absolute = std::filesystem::absolute(path).lexically_normal().string();
  std::string folder = std::filesystem::path(absolute).parent_path().string();
  // A list names its UI files relative to its own folder.
  fs::System* system = fs::System::GetSystem();
  char previous[4096];
  // The old folder must be saved before the new one is entered. Both calls return 0 on success,
  // and the || chain stops at the first failure, so there is nothing to restore on this way out.
  if (absolute.size() > kPathCapacity || !system || system->GetCurrentDirectory(previous, sizeof previous) != 0 ||
      system->SetCurrentDirectory(folder.c_str()) != 0) {
    *error = path + ": the file's folder cannot be entered";
    return false;
  }
  // Remembers whether the factory was made here, since one that existed before belongs to someone
  // else and must stay.
  bool madeFactory = !WidgetFactory::exists() && WidgetFactory::create();
  WidgetFactory* factory = WidgetFactory::get();
  if (!factory) {
    system->SetCurrentDirectory(previous);
    *error = "the widget factory cannot start";
    return false;
  }
  // A factory that already existed may hold listed prototypes. With 3 before and 5 after, this
  // file listed 2, and the loop below skips the first 3.
  std::size_t listedBefore = factory->listedPrototypes().count();
  bool ok = factory->LoadProtos(absolute.c_str());
  std::size_t listed = factory->listedPrototypes().count() - listedBefore;
  *isList = listed > 0;
  if (!ok) {
    *error = path + (listed ? ": a UI file of the list does not load" : ": the file cannot be read or parsed");
  } else if (listed) {
    std::size_t i = 0;
    for (WidgetProto* proto : factory->listedPrototypes()) {
      if (i++ < listedBefore) continue;
      // The factory keeps its own; the tree is read again into ours.
      auto copy = std::make_unique<WidgetProto>();
      // This has to run before the old folder is restored, because a source path may be relative
      // to the list's folder.
      if (!proto->sourcePath || !copy->load(proto->sourcePath)) {
        *error = path + ": a UI file of the list does not load";
        ok = false;
        break;
      }
      // The entry's name in the list replaces the one the UI file gave.
      WidgetProto::setString(copy->name, proto->name);
      protos->push_back(std::move(copy));
    }
  } else {
    auto proto = std::make_unique<WidgetProto>();
    ok = proto->load(absolute.c_str());
    if (ok)
      protos->push_back(std::move(proto));
    else
      *error = path + ": the UI file cannot be read";
  }
  // Only now may the factory go: the loop above still read names and paths from its prototypes.
  if (madeFactory) WidgetFactory::destroy();
  system->SetCurrentDirectory(previous);
  return ok;
}

bool widgetSection(const widget::gui::WidgetProto& proto, std::vector<std::uint8_t>* section, std::string* error) {
  using namespace widget::gui;
  // The writer is handed pointers into these records, so they must live until the image is
  // written.
  WidgetRecordTree records;
  if (!records.build(proto)) {
    *error = "memory ran out";
    return false;
  }
  datacompile::ImageWriter writer;
  writer.add(records.root());
  // Properties are reached through base pointers: each is given under its own class.
  for (const PropertyNumber* p : records.numbers()) writer.add(p);
  for (const PropertyString* p : records.strings()) writer.add(p);
  for (const PropertyColor* p : records.colors()) writer.add(p);
  datacompile::ImageBuffer image;
  if (!writer.writeStream(image, 0, records.root())) {
    *error = std::string("the prototype tree \"") + (proto.name ? proto.name : "") + "\" cannot form an image";
    return false;
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(image.data());
  section->assign(bytes, bytes + image.size());
  return true;
}

// A leading dot is refused, which rules out "." and ".." as well as "../up"; after that only
// letters, digits, '_', '-' and '.' pass, so no separator gets through. "Main.v2" gives
// "Main.v2.widget".
std::string sectionFileName(const widget::gui::WidgetProto& proto) {
  const char* name = proto.name;
  if (!name || !*name || name[0] == '.') return {};
  for (const char* c = name; *c; ++c)
    if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '_' && *c != '-' && *c != '.') return {};
  return std::string(name) + ".widget";
}

}  // namespace widgetc
