// gsf: checks setup files and writes them back.
//   gsf check FILE...   prints each file's numbered messages; exit 1 when a
//                       file does not read or its reader counted an error
//   gsf rewrite IN OUT  reads IN and writes it to OUT; a file with sections
//                       this tool cannot read is refused rather than dropped
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/log/log_level.h"
#include "core/vel/output.h"
#include "fs/drives/errors.h"
#include "fs/drives/system.h"
#include "setup/format/gsf_document.h"
#include "setup/format/gsf_text_reader.h"
#include "setup/format/plain_owner.h"

namespace {

const char kUsage[] =
    "usage: gsf check FILE...\n"
    "       gsf rewrite IN OUT\n"
    "  check    prints the numbered messages of each setup file\n"
    "  rewrite  reads IN and writes it back to OUT (saved atomically)\n";

// Header, Setup and Text: the kinds this tool reads; ".Dialog" is skipped.
constexpr std::uint32_t kMask = gsf2::GSF_READ_HEADER | gsf2::GSF_READ_SETUP | gsf2::GSF_READ_TEXT;

vel::LogOutput messages("gsf");

std::string hostPath(const char* path) {
  std::error_code ignored;
  return std::filesystem::absolute(path, ignored).lexically_normal().string();
}

// Reads a file into doc; false when the read failed or the reader counted an error.
bool readFile(gsf2::GSF_DOCUMENT* doc, const char* given) {
  if (doc->GetPath()[0] == 0) {
    messages.Print(vel::MSG_ERROR, "Path longer than 259 characters: ", given);
    return false;
  }
  if (fs::System::IsFileExist(doc->GetPath()) != fs::FS_ERROR_NONE) {
    messages.Print(vel::MSG_ERROR, "Can't open ", doc->GetPath());
    return false;
  }
  gsf2::_GSF_TEXT_READER* reader = gsf2::_GSF_TEXT_READER::Open(doc->GetPath(), doc->GetOwner(), &messages);
  if (!reader) {
    messages.Print(vel::MSG_ERROR, "Can't read ", doc->GetPath());
    return false;
  }
  bool ok = doc->Read(kMask, 1, reader);
  ok = reader->GetErrorCount() == 0 && ok;
  reader->Close();
  return ok;
}

int check(int count, char** files) {
  int result = 0;
  for (int i = 0; i < count; ++i) {
    gsf2::PlainOwner owner;
    gsf2::GSF_DOCUMENT doc(&owner, hostPath(files[i]).c_str());
    if (!readFile(&doc, files[i])) result = 1;
  }
  return result;
}

int rewrite(const char* in, const char* out) {
  gsf2::PlainOwner owner;
  gsf2::GSF_DOCUMENT doc(&owner, hostPath(in).c_str());
  if (!readFile(&doc, in)) return 1;
  if (doc.GetSkippedCount() > 0) {
    char count[16];
    std::snprintf(count, sizeof count, "%d", doc.GetSkippedCount());
    messages.Print(vel::MSG_ERROR, in, " holds ", count, " section(s) this tool cannot read; not rewritten");
    return 1;
  }
  if (doc.UsesPreprocessor())
    messages.Print(vel::MSG_WARNING, in, " uses the preprocessor: ", out, " holds the preprocessed text");
  return doc.WriteTo(hostPath(out).c_str(), &messages) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  bool checking = command == "check" && argc > 2;
  if (!checking && !(command == "rewrite" && argc == 4)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (!fs::System::Create(false)) {
    std::fputs("gsf: no file system\n", stderr);
    return 1;
  }
  const char* roots[] = {"/"};
  fs::System::MountDrives(roots);
  int result = checking ? check(argc - 2, argv + 2) : rewrite(argv[2], argv[3]);
  fs::System::Destroy();
  return result;
}
