/*
 * Answers names that identify the machine, the user and the executable. Apart from the platform's
 * fixed name, each is looked up on the first call and kept in a function-local static, so later
 * calls cost no system call and the pointer stays valid. A failed lookup gives a readable message
 * in place of the name, never null.
 */
#include "core/sys/identity.h"

#include <elf.h>
#include <limits.h>
#include <link.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/cstl/strings.h"

namespace sys {

namespace {

constexpr char kBuildIdPrefix[] = "gnu:";

// Holds the prefix, two hex digits for each of up to 64 bytes, and the terminator that sizeof
// counts with the prefix.
struct BuildIdSearch {
  char text[sizeof(kBuildIdPrefix) + 2 * 64];
  bool done = false;
};

// The first object dl_iterate_phdr reports is the executable itself.
int findBuildId(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<BuildIdSearch*>(data);
  for (int i = 0; i < info->dlpi_phnum && !search->done; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_NOTE) continue;
    const auto* p = reinterpret_cast<const unsigned char*>(info->dlpi_addr + ph.p_vaddr);
    const unsigned char* end = p + ph.p_memsz;
    while (p + sizeof(ElfW(Nhdr)) <= end) {
      const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(p);
      const unsigned char* name = p + sizeof(ElfW(Nhdr));
      // Name and descriptor are each padded to a multiple of 4, so a size of 5 takes 8 bytes.
      const unsigned char* desc = name + ((note->n_namesz + 3) & ~3u);
      const unsigned char* next = desc + ((note->n_descsz + 3) & ~3u);
      // A note that would run past its segment ends the walk of that segment.
      if (next > end) break;
      // The name size of 4 counts the zero after "GNU".
      if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
        char* out = search->text + std::strlen(search->text);
        // Each snprintf writes two digits and a terminator, which the next pair overwrites.
        for (unsigned j = 0; j < note->n_descsz && j < 64; ++j, out += 2) std::snprintf(out, 3, "%02x", desc[j]);
        search->done = true;
        break;
      }
      p = next;
    }
  }
  // A nonzero answer stops dl_iterate_phdr, so shared libraries are not searched.
  return 1;
}

}  // namespace

const char* getPlatformName() { return "linux"; }

const char* getComputerName() {
  static const struct Name {
    char text[HOST_NAME_MAX + 1];
    Name() {
      if (gethostname(text, sizeof text) != 0) cstl::copyStringBounded(text, "failed to get computer name", sizeof text);
      // gethostname may leave a cut name without a terminator.
      text[sizeof text - 1] = '\0';
    }
  } name;
  return name.text;
}

const char* getUserName() {
  static const struct Name {
    char text[257];
    Name() {
      passwd pw;
      passwd* found = nullptr;
      char buffer[4096];
      // A user without an entry gives 0 with found null, so both are checked. The name points into
      // buffer and must be copied before that goes away.
      if (getpwuid_r(geteuid(), &pw, buffer, sizeof buffer, &found) == 0 && found)
        cstl::copyStringBounded(text, found->pw_name, sizeof text);
      else
        cstl::copyStringBounded(text, "failed to get user name", sizeof text);
    }
  } name;
  return name.text;
}

const char* getModulePath() {
  static const struct Path {
    char text[PATH_MAX + 1];
    Path() {
      // readlink adds no terminator; the byte held back leaves room for it.
      ssize_t n = readlink("/proc/self/exe", text, sizeof text - 1);
      if (n <= 0)
        cstl::copyStringBounded(text, "failed to get module name", sizeof text);
      else
        text[n] = '\0';
    }
  } path;
  return path.text;
}

const char* getBuildId() {
  static const struct Id {
    BuildIdSearch search;
    Id() {
      cstl::copyStringBounded(search.text, kBuildIdPrefix, sizeof search.text);
      // Without a build ID note the text stays at the bare prefix "gnu:".
      dl_iterate_phdr(findBuildId, &search);
    }
  } id;
  return id.search.text;
}

}  // namespace sys
