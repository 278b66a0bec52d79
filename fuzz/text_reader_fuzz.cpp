// Setup files and command scripts are outside input: any bytes through the
// preprocessing reader must end in messages, never a hang or an overrun.
#include <cstdint>
#include <string>

#include "fs/drives/system.h"
#include "fs/text/file_text_reader_c.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  fs::FILE_TEXT_READER_C* reader = fs::System::OpenTextReaderCOnMemory("fuzz.gsf", text.data(), text.size(), nullptr);
  if (!reader) return 0;
  reader->SetMultiLine(size % 2 == 1);
  for (int line = 0; line < 4096 && reader->ReadLine(true); ++line) {
    // What a setup reader does with a value: an expression, else a token.
    std::int32_t value = 0;
    float real = 0;
    if (line % 3 == 0) reader->ReadExpression(&value);
    if (line % 3 == 1) reader->ReadExpression(&real);
    if (line % 3 == 2) {
      char buffer[64];
      reader->ReadQuotedString(buffer, sizeof buffer, "\"\"<>", true);
    }
  }
  reader->Close();
  return 0;
}
