/*
 * Prepares and writes the text files of an export. A scene name is cut down to a bare file name
 * and kept; from it come the names of the setup file and its header, and writeTextFile puts
 * finished text under the configuration folder. The two append functions build that text
 * beforehand, with numbers formatted the same way whatever locale the program runs in.
 */
#include "game/editor/gsf_export_import.h"

#include <locale.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/game/gprj/config_params.h"
#include "core/log/log_level.h"
#include "core/log/log_sink.h"
#include "platform/window/window.h"
#include "tools/host_file/host_file.h"

namespace editor {

namespace {

constexpr char kLogChannel[] = "editor";

// Made once and never freed; it is null if newlocale fails, and then the scope below changes
// nothing.
locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

// The thread's locale is the C one while it lives.
class CLocaleScope {
 public:
  // uselocale switches this thread alone and returns the locale it had, which the destructor puts
  // back. Without the switch, a locale with a decimal comma would print 0.5 as "0,5".
  CLocaleScope() : saved_(cLocale() ? uselocale(cLocale()) : static_cast<locale_t>(0)) {}
  ~CLocaleScope() {
    if (saved_) uselocale(saved_);
  }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t saved_;
};

}  // namespace

GSFExportImport::GSFExportImport(const char* exportName) { setExportName(exportName); }

GSFExportImport::~GSFExportImport() = default;

void GSFExportImport::setExportName(const char* sceneName) {
  if (!sceneName) return;
  std::string name = sceneName;
  // The section part goes first because it may hold slashes itself: "maps/a.gsf:ai/x" becomes
  // "maps/a.gsf" and then "a.gsf".
  if (std::size_t colon = name.rfind(':'); colon != std::string::npos) name.erase(colon);
  if (std::size_t slash = name.find_last_of("/\\"); slash != std::string::npos) name.erase(0, slash + 1);
  // The capacity counts the terminator, so 259 characters is the longest name; otherwise the
  // earlier name stays.
  if (name.empty() || name.size() >= kNameCapacity) return;
  std::memcpy(exportName_, name.c_str(), name.size() + 1);
}

bool GSFExportImport::exportFileNames(std::string* setupName, std::string* headerName) const {
  static constexpr char kSetupExtension[] = ".gsf";
  static constexpr char kHeaderExtension[] = ".gsh";
  *setupName = exportName_;
  // The first match counts, wherever it stands: "a.gsf.bak" gets the header name "a.gsh.bak".
  std::size_t extension = setupName->find(kSetupExtension);
  if (extension == std::string::npos) {
    vel::logSinkf(vel::MSG_ERROR, kLogChannel, "nothing is exported: \"%s\" is no %s name", exportName_,
                  kSetupExtension);
    return false;
  }
  *headerName = *setupName;
  headerName->replace(extension, std::strlen(kSetupExtension), kHeaderExtension);
  return true;
}

std::string GSFExportImport::exportPath(const std::string& fileName) {
  const gprj::CONFIG_PARAMS* config = gprj::CONFIG_PARAMS::get();
  const char* folder = config ? config->GetIniFolder() : nullptr;
  if (!folder || !*folder) return "";
  return std::string(folder) + "/" + kFolderName + "/" + fileName;
}

bool GSFExportImport::writeTextFile(const std::string& fileName, const std::string& text) {
  std::string path = exportPath(fileName);
  std::string why = "no configuration folder";
  if (!path.empty()) {
    std::string folder = path.substr(0, path.rfind('/'));
    // Only the last folder is made, so the configuration folder must exist already. EEXIST is the
    // usual case after the first export.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) why = folder + ": " + std::strerror(errno);
    else why = tools::writeHostFile(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    // An empty reason means success.
    if (why.empty()) return true;
  }
  vel::logSinkf(vel::MSG_ERROR, kLogChannel, "%s is not written: %s", fileName.c_str(), why.c_str());
  platform::window::showMessageBox(kErrorCaption, path.empty() ? fileName.c_str() : path.c_str(), true);
  return false;
}

void appendf(std::string& text, const char* format, ...) {
  CLocaleScope scope;
  va_list args;
  va_start(args, format);
  va_list again;
  // The measuring pass uses up args, so the writing pass needs its own copy.
  va_copy(again, args);
  int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (size > 0) {
    std::size_t at = text.size();
    // One byte more than the text, for the terminator vsnprintf writes, is cut off again below: 5
    // characters plus "42" grow to 8, then shrink to 7. The resize can move the buffer, so no
    // argument may point into text.
    text.resize(at + static_cast<std::size_t>(size) + 1);
    std::vsnprintf(text.data() + at, static_cast<std::size_t>(size) + 1, format, again);
    text.resize(at + static_cast<std::size_t>(size));
  }
  va_end(again);
}

// The value must not be null. Control characters without a case here go out unchanged.
void appendQuoted(std::string& text, const char* value) {
  text += '"';
  for (const char* c = value; *c; ++c) {
    switch (*c) {
      case '"': text += "\\\""; break;
      case '\\': text += "\\\\"; break;
      case '\n': text += "\\n"; break;
      case '\r': text += "\\r"; break;
      case '\t': text += "\\t"; break;
      default: text += *c; break;
    }
  }
  text += '"';
}

}  // namespace editor
