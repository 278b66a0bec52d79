// Feeds arbitrary bytes to the string-table reader: it must load or refuse
// the table whole, never reading or unscrambling outside the image, and a
// loaded table must answer its own keys.
#include <cstdint>
#include <cstring>

#include "app/game/gprj/string_table.h"
#include "core/vel/lang_cp.h"
#include "datacompile/block/block.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  void* image = datacompile::allocBlockAligned(16, size);
  if (size && !image) return 0;
  if (size) std::memcpy(image, data, size);
  gprj::STRING_TABLE table(&vel::globalCodePage());
  if (!table.LoadImage(image, size, "fuzz.tbl")) return 0;
  char narrow[64];
  for (std::int32_t i = 0; i < table.Count(); ++i) {
    const gprj::STRING_TABLE::Entry& entry = table.Entries()[i];
    if (!table.FindText(entry.key, entry.sub)) __builtin_trap();
    table.GetText8(narrow, sizeof narrow, entry.key, entry.sub);
  }
  table.Translate(table.Name());
  return 0;
}
