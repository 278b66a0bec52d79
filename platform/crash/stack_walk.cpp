#define UNW_LOCAL_ONLY
#include <elfutils/libdwfl.h>
// glibc declares basename itself; libiberty must not declare it a second way.
#define HAVE_DECL_BASENAME 1
#include <libiberty/demangle.h>
#include <libunwind.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/sys/format.h"
#include "platform/crash/exception_report.h"

namespace sys {

namespace {

Dwfl* gDwfl = nullptr;
bool gSymbolEngine = false;

const Dwfl_Callbacks kCallbacks = {
    dwfl_linux_proc_find_elf,
    dwfl_standard_find_debuginfo,
    nullptr,
    nullptr,
};

// Loads now all that a report looks up, so that the report reads and
// allocates nothing while the process is dying: every module's symbols and
// symbol-lookup backend, its section table, its address ranges and the line
// table of each of its compilation units (libdw builds each of these on first
// use, on the heap).
int warmModule(Dwfl_Module* module, void**, const char*, Dwarf_Addr start, void*) {
  Dwarf_Addr bias;
  dwfl_module_getsymtab(module);
  dwfl_module_addrname(module, start);
  Dwarf_Addr address = start;
  dwfl_module_address_section(module, &address, &bias);
  if (!dwfl_module_getdwarf(module, &bias)) return DWARF_CB_OK;
  dwfl_module_addrdie(module, start, &bias);
  std::size_t lines;
  for (Dwarf_Die* cu = nullptr; (cu = dwfl_module_nextcu(module, cu, &bias));) dwfl_getsrclines(cu, &lines);
  return DWARF_CB_OK;
}

// Holds the demangled name of the frame being printed; one report at a time.
// The demangler hands its text over in pieces and keeps its own work on the
// stack, so a report demangles without allocating.
char gNameBuffer[1024];
std::size_t gNameLength = 0;

void appendNamePiece(const char* piece, std::size_t n, void*) {
  std::size_t room = sizeof gNameBuffer - 1 - gNameLength;
  if (n > room) n = room;
  std::memcpy(gNameBuffer + gNameLength, piece, n);
  gNameLength += n;
  gNameBuffer[gNameLength] = '\0';
}

const char* demangle(const char* name) {
  if (!name) return "(n/a)";
  gNameLength = 0;
  gNameBuffer[0] = '\0';
  if (!cplus_demangle_v3_callback(name, DMGL_PARAMS | DMGL_TYPES, appendNamePiece, nullptr)) return name;
  return gNameBuffer;
}

}  // namespace

bool initSymbolEngine() {
  if (gSymbolEngine) return true;
  if (!gDwfl) gDwfl = dwfl_begin(&kCallbacks);
  if (!gDwfl) return false;
  dwfl_report_begin(gDwfl);
  bool ok = dwfl_linux_proc_report(gDwfl, getpid()) == 0;
  dwfl_report_end(gDwfl, nullptr, nullptr);
  if (ok) {
    dwfl_getmodules(gDwfl, warmModule, nullptr, 0);
    // The first address lookup sorts the modules into a table.
    dwfl_addrmodule(gDwfl, 0);
  }
  gSymbolEngine = ok;
  return ok;
}

std::uintptr_t relativeAddress(std::uintptr_t address) {
  if (!gDwfl) return address;
  Dwfl_Module* module = dwfl_addrmodule(gDwfl, address);
  if (!module) return address;
  Dwarf_Addr start = 0;
  dwfl_module_info(module, nullptr, &start, nullptr, nullptr, nullptr, nullptr, nullptr);
  return address - start;
}

void walkStack(StackFrames* frames, const void* context) {
  frames->count = 0;
  unw_cursor_t cursor;
  auto* uc = static_cast<unw_context_t*>(const_cast<void*>(context));
  if (unw_init_local2(&cursor, uc, UNW_INIT_SIGNAL_FRAME) != 0) return;
  do {
    unw_word_t ip = 0;
    if (unw_get_reg(&cursor, UNW_REG_IP, &ip) != 0 || ip == 0) break;
    frames->address[frames->count++] = ip;
  } while (frames->count < kMaxStackFrames && unw_step(&cursor) > 0);
}

void walkCurrentStack(StackFrames* frames) {
  frames->count = 0;
  unw_context_t uc;
  unw_cursor_t cursor;
  if (unw_getcontext(&uc) != 0 || unw_init_local(&cursor, &uc) != 0) return;
  while (frames->count < kMaxStackFrames && unw_step(&cursor) > 0) {
    unw_word_t ip = 0;
    if (unw_get_reg(&cursor, UNW_REG_IP, &ip) != 0 || ip == 0) break;
    frames->address[frames->count++] = ip;
  }
}

std::size_t framesToText(const StackFrames* frames, char* text, std::size_t capacity) {
  if (!initSymbolEngine() || frames->count == 0 || capacity == 0) return 0;
  std::size_t length = 0;
  text[0] = '\0';
  for (std::uint32_t i = 0; i < frames->count; ++i) {
    std::uintptr_t pc = frames->address[i];
    // Return addresses point after the call; look up the call itself.
    Dwarf_Addr lookup = i == 0 ? pc : pc - 1;
    Dwfl_Module* module = dwfl_addrmodule(gDwfl, lookup);
    const char* name = module ? demangle(dwfl_module_addrname(module, lookup)) : "(n/a)";
    Dwfl_Line* line = module ? dwfl_module_getsrc(module, lookup) : nullptr;
    int lineNo = 0;
    const char* file = line ? dwfl_lineinfo(line, nullptr, &lineNo, nullptr, nullptr, nullptr) : nullptr;
    int n = file ? formatString(text + length, capacity - length, "%s(%i): %s\r\n", file, lineNo, name)
                 : formatString(text + length, capacity - length, "0x%08lx: %s\r\n",
                                static_cast<unsigned long>(relativeAddress(pc)), name);
    if (n < 0) return length;
    length += static_cast<std::size_t>(n);
  }
  return length;
}

}  // namespace sys
