// Feeds arbitrary bytes to the language service as the English table
// "language/english/common.tbl" of a program folder: it must load the table
// or fall back cleanly, and what it loaded must answer the game's questions:
// texts by key text and by key, translations, localised copies, the console's
// "SetLanguage" with the table's own name, and the same file as an additional
// table. The service is made and destroyed for every input.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "app/game/gprj/language_io.h"
#include "app/game/gprj/string_table.h"
#include "app/ornp/hdl_cmd_manager.h"
#include "app/vels/options.h"
#include "core/log/log_tracer.h"
#include "core/txtparam/wide_string.h"
#include "core/vel/lang_cp.h"
#include "fs/drives/system.h"

namespace {

class Quiet : public vel::LogTracer {
 public:
  void trace(const vel::LogRecord&) override {}
};

std::string gProgram;
float gSeen = 0;

// A program folder of its own below the temporary folder, mounted as the file tree.
bool start() {
  // Never destroyed: the shutdown at exit still logs through it.
  static Quiet* quiet = new Quiet;
  vel::registerLogTracer(quiet);
  char folder[] = "/tmp/language_fuzz.XXXXXX";
  if (!mkdtemp(folder)) return false;
  gProgram = folder;
  std::atexit([] { std::filesystem::remove_all(gProgram); });
  std::error_code error;
  std::filesystem::create_directories(gProgram + "/language/english", error);
  std::filesystem::create_directories(gProgram + "/language/English", error);
  if (error) return false;
  const char* roots[] = {gProgram.c_str()};
  if (!ornp::createCmdManagerCollection() || !vels::createRegistry() || !fs::System::Create(false)) return false;
  fs::System::MountDrives(std::span<const char* const>(roots, 1));
  return true;
}

bool write(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;  // data may be null when empty
  return std::fclose(file) == 0 && ok;
}

void ask(const gprj::STRING_TABLE& table) {
  using gprj::LANGUAGE_IO;
  for (std::int32_t i = 0; i < table.Count() && i < 256; ++i) {
    const gprj::STRING_TABLE::Entry& entry = table.Entries()[i];
    if (LANGUAGE_IO::findText(entry.key, entry.sub)) gSeen += 1;
    if (const char16_t* text = entry.text) {
      if (LANGUAGE_IO::translate(text)) gSeen += 1;
      char narrow[128];
      table.CodePage()->FromUnicode(text, narrow, sizeof narrow);
      if (char16_t* copy = gprj::createLocalizedWideString(narrow)) {
        gSeen += static_cast<float>(copy[0]);
        txtparam::wideFree(copy);
      }
    }
  }
  for (const char* key : {"menu.start", "", "hud.lap"}) gSeen += LANGUAGE_IO::findText(key) ? 1.0f : 0.0f;
  if (table.Name()) {
    char name[2 * gprj::LANGUAGE_IO::kNameCapacity];
    table.CodePage()->FromUnicode(table.Name(), name, sizeof name);
    ornp::getCmdManagerCollection()->Execute((std::string("SetLanguage \"") + name + "\"").c_str());
    ornp::getCmdManagerCollection()->Execute((std::string("SetLanguage ") + name).c_str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using gprj::LANGUAGE_IO;
  static const bool ready = start();
  if (!ready) return 0;
  const std::string table = gProgram + "/language/english/common.tbl";
  if (!write(table, data, size) || !write(gProgram + "/language/English/extra.tbl", data, size)) return 0;
  if (!LANGUAGE_IO::CreateDefTable(nullptr, gProgram.c_str())) return 0;
  if (LANGUAGE_IO::loadLanguage()) {
    gSeen += static_cast<float>(LANGUAGE_IO::currentLanguageName()[0]);
    ask(*LANGUAGE_IO::currentTable());
    if (gprj::STRING_TABLE* extra = LANGUAGE_IO::instance()->LoadAdditional("extra.tbl")) ask(*extra);
    LANGUAGE_IO::loadLanguage();  // a second load keeps both tables
  }
  LANGUAGE_IO::destroyInstance();
  return 0;
}
