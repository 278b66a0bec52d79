// Setup files are outside input: any bytes read as a setup file end in
// messages or a document, and a document that reads writes a file that reads
// back into the same document, so the second write equals the first. A file
// that redefines the reader's own names (__LINE__, __TEXTIO__ ...) can leave
// such a name in its text for the next read to expand: with directives in the
// input only the written form must stay the same from the second write on.
#include <cstdint>
#include <string>

#include "fs/streams/file_stream_mem.h"
#include "fs/text/file_text_writer.h"
#include "setup/format/gsf_document.h"
#include "setup/format/gsf_text_reader.h"
#include "setup/format/plain_owner.h"
#include "setup/items/dialog_section.h"

namespace {

constexpr std::uint32_t kMask =
    gsf2::GSF_READ_HEADER | gsf2::GSF_READ_SETUP | gsf2::GSF_READ_DIALOG | gsf2::GSF_READ_TEXT;

// The document read from text with a fresh owner and no include folders.
bool read(gsf2::GSF_DOCUMENT* doc, const std::string& text) {
  gsf2::_GSF_TEXT_READER* reader =
      gsf2::_GSF_TEXT_READER::OpenOnMemory("fuzz.gsf", text.data(), text.size(), doc->GetOwner(), nullptr);
  if (!reader) return false;
  bool ok = doc->Read(kMask, 1, reader);
  reader->Close();
  return ok;
}

std::string write(gsf2::GSF_DOCUMENT* doc) {
  auto* stream = new fs::FILE_STREAM_MEM_WRITE(1 << 16);
  auto* writer = new fs::FILE_TEXT_WRITER("fuzz", stream, nullptr);
  if (!doc->Write(writer)) __builtin_trap();
  std::string bytes(stream->GetFileSize(), '\0');
  if (!bytes.empty()) stream->FillMemoryPtr(bytes.data(), bytes.size());
  writer->Close();
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gsf2::DIALOG_SECTION::Register();
  std::string text(reinterpret_cast<const char*>(data), size);
  gsf2::PlainOwner owner;
  gsf2::GSF_DOCUMENT doc(&owner, "fuzz.gsf");
  if (!read(&doc, text)) return 0;
  std::string first = write(&doc);
  gsf2::PlainOwner again;
  gsf2::GSF_DOCUMENT reread(&again, "fuzz.gsf");
  if (!read(&reread, first)) __builtin_trap();
  std::string second = write(&reread);
  if (second == first) return 0;
  if (!doc.UsesPreprocessor()) __builtin_trap();
  gsf2::PlainOwner third;
  gsf2::GSF_DOCUMENT stable(&third, "fuzz.gsf");
  if (!read(&stable, second) || write(&stable) != second) __builtin_trap();
  return 0;
}
