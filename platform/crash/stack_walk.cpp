#define UNW_LOCAL_ONLY
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
// glibc declares basename itself; libiberty must not declare it a second way.
#define HAVE_DECL_BASENAME 1
#include <libiberty/demangle.h>
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <libunwind.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/sys/format.h"
#include "platform/crash/exception_report.h"

namespace sys {

namespace {

Dwfl* gDwfl = nullptr;
bool gSymbolEngine = false;

// Opens a module's file as libdw's own search does, but for reading into
// copies of the sections it asks for: libdw would map the whole file, and the
// pages round the symbol table it reads stayed resident, 8 MiB for the game.
int findElf(Dwfl_Module* module, void** data, const char* name, Dwarf_Addr base, char** fileName, Elf** elf) {
  const int fd = dwfl_linux_proc_find_elf(module, data, name, base, fileName, elf);
  if (fd >= 0 && !*elf) *elf = elf_begin(fd, ELF_C_READ, nullptr);
  return fd;
}

const Dwfl_Callbacks kCallbacks = {
    findElf,
    dwfl_standard_find_debuginfo,
    nullptr,
    nullptr,
};

// A module's line table as a report reads it: from each row's address (an
// offset into the module) on, the row's file and line, until the next row;
// line 0 ends a sequence. libdw keeps several times as much per row, for
// every compilation unit it has read until the end, so the rows are copied
// from a libdw handle that is ended again every few units.
struct LineRow {
  std::uint32_t address;
  std::uint32_t file;  // into gFiles
  std::uint32_t line;
};

// The rows packed in blocks of kRowsPerBlock: a block's first row holds its
// file and line whole, each later row its steps from the row before (address,
// file and line), as variable-length numbers. A report decodes one block; the
// rows take about a third of their unpacked size.
constexpr std::uint32_t kRowsPerBlock = 16;

struct LineBlock {
  std::uint32_t address;  // of the block's first row
  std::uint32_t offset;   // of the block's bytes in `packed`
};

struct ModuleLines {
  Dwfl_Module* module;
  Dwarf_Addr bias;
  std::vector<LineBlock> blocks;  // by address
  std::vector<std::uint8_t> packed;
};

void putNumber(std::vector<std::uint8_t>* out, std::uint64_t value) {
  while (value >= 0x80) {
    out->push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  out->push_back(static_cast<std::uint8_t>(value));
}

// A step either way as an unsigned number: 0, -1, 1, -2 ... as 0, 1, 2, 3 ...
void putStep(std::vector<std::uint8_t>* out, std::uint32_t from, std::uint32_t to) {
  const std::int64_t step = static_cast<std::int64_t>(to) - static_cast<std::int64_t>(from);
  putNumber(out, step < 0 ? static_cast<std::uint64_t>(-step) * 2 - 1 : static_cast<std::uint64_t>(step) * 2);
}

std::uint64_t takeNumber(const std::uint8_t** at) {
  std::uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const std::uint8_t byte = *(*at)++;
    value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if (!(byte & 0x80)) return value;
  }
}

std::uint32_t takeStep(const std::uint8_t** at, std::uint32_t from) {
  const std::uint64_t n = takeNumber(at);
  const std::int64_t step = n & 1 ? -static_cast<std::int64_t>((n + 1) / 2) : static_cast<std::int64_t>(n / 2);
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(from) + step);
}

void packRows(const std::vector<LineRow>& rows, ModuleLines* out) {
  out->blocks.reserve((rows.size() + kRowsPerBlock - 1) / kRowsPerBlock);
  const LineRow* previous = nullptr;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const LineRow& row = rows[i];
    if (i % kRowsPerBlock == 0) {
      out->blocks.push_back({row.address, static_cast<std::uint32_t>(out->packed.size())});
      putNumber(&out->packed, row.file);
      putNumber(&out->packed, row.line);
    } else {
      putNumber(&out->packed, row.address - previous->address);
      putStep(&out->packed, previous->file, row.file);
      putStep(&out->packed, previous->line, row.line);
    }
    previous = &row;
  }
  out->blocks.shrink_to_fit();
  out->packed.shrink_to_fit();
}

// The row in effect at the address (the last one at or before it) of the
// block that holds it; false before the first row.
bool rowAt(const ModuleLines& m, std::uint32_t address, LineRow* found) {
  auto after = std::upper_bound(m.blocks.begin(), m.blocks.end(), address,
                                [](std::uint32_t a, const LineBlock& block) { return a < block.address; });
  if (after == m.blocks.begin()) return false;
  const LineBlock& block = *(after - 1);
  const std::uint8_t* at = m.packed.data() + block.offset;
  const std::uint8_t* end = after == m.blocks.end() ? m.packed.data() + m.packed.size() : m.packed.data() + after->offset;
  LineRow row{block.address, 0, 0};
  row.file = static_cast<std::uint32_t>(takeNumber(&at));
  row.line = static_cast<std::uint32_t>(takeNumber(&at));
  *found = row;
  while (at < end) {
    row.address += static_cast<std::uint32_t>(takeNumber(&at));
    row.file = takeStep(&at, row.file);
    row.line = takeStep(&at, row.line);
    if (row.address > address) break;
    *found = row;
  }
  return true;
}

std::vector<ModuleLines> gLines;
std::vector<std::string> gFiles;
// Modules whose lines could not be copied: libdw keeps them itself.
std::vector<Dwfl_Module*> gDwflLines;

constexpr std::uint32_t kUnitsPerHandle = 64;

// One line-table sequence: rows [begin, end) of the module's, ascending by
// address from its start. Sequences never share code, so ordering them by
// their start orders every row.
struct Sequence {
  std::uint32_t start;
  std::size_t begin, end;
};

// The module's code: its executable segments, at link-time addresses.
std::vector<std::pair<Dwarf_Addr, Dwarf_Addr>> codeRanges(Elf* elf) {
  std::vector<std::pair<Dwarf_Addr, Dwarf_Addr>> ranges;
  std::size_t count = 0;
  if (elf_getphdrnum(elf, &count) != 0) return ranges;
  for (std::size_t i = 0; i < count; ++i) {
    GElf_Phdr header;
    if (gelf_getphdr(elf, static_cast<int>(i), &header) && header.p_type == PT_LOAD && (header.p_flags & PF_X))
      ranges.emplace_back(header.p_vaddr, header.p_vaddr + header.p_memsz);
  }
  return ranges;
}

// The rows in address order: the sequences laid end to end by their start,
// which is one pass. A sequence that starts outside the module's code
// describes code the linker discarded, relocated to near address 0, where
// such sequences pile up: they are left out. Rows that still fall out of
// order take a full sort.
void orderRows(const std::vector<std::pair<Dwarf_Addr, Dwarf_Addr>>& code, std::vector<Sequence>* sequences,
               std::vector<LineRow>* rows) {
  std::sort(sequences->begin(), sequences->end(), [](const Sequence& a, const Sequence& b) {
    return a.start != b.start ? a.start < b.start : a.begin < b.begin;
  });
  auto inCode = [&code](std::uint32_t address) {
    if (code.empty()) return true;
    for (const auto& [begin, end] : code)
      if (address >= begin && address < end) return true;
    return false;
  };
  std::vector<LineRow> ordered;
  ordered.reserve(rows->size());
  for (const Sequence& sequence : *sequences)
    if (inCode(sequence.start))
      ordered.insert(ordered.end(), rows->begin() + static_cast<std::ptrdiff_t>(sequence.begin),
                   rows->begin() + static_cast<std::ptrdiff_t>(sequence.end));
  const LineRow* row = ordered.data();
  bool sorted = true;
  for (std::size_t i = 1; i < ordered.size() && sorted; ++i) sorted = row[i - 1].address <= row[i].address;
  if (!sorted)
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const LineRow& a, const LineRow& b) { return a.address < b.address; });
  rows->swap(ordered);
}

// The rows of every unit of the file's line tables, for the module at that
// bias; false when it holds none.
bool copyLines(Dwfl_Module* module, Elf* elf, Dwarf_Addr bias, ModuleLines* out) {
  if (!elf) return false;
  out->module = module;
  out->bias = bias;
  std::unordered_map<std::string, std::uint32_t> files;
  std::vector<Sequence> sequences;
  // A unit's file-table entries, each looked up by name on its first row only.
  constexpr std::uint32_t kNoFile = UINT32_MAX;
  std::vector<std::uint32_t> unitFiles;
  std::vector<LineRow> rows;
  Dwarf_Off offset = 0;
  bool more = true;
  while (more) {
    Dwarf* dwarf = dwarf_begin_elf(elf, DWARF_C_READ, nullptr);
    if (!dwarf) break;
    Dwarf_Off next = 0;
    std::size_t headerSize = 0;
    for (std::uint32_t unit = 0; unit < kUnitsPerHandle; ++unit, offset = next) {
      if (dwarf_nextcu(dwarf, offset, &next, &headerSize, nullptr, nullptr, nullptr) != 0) {
        more = false;
        break;
      }
      Dwarf_Die die;
      Dwarf_Lines* lines = nullptr;
      std::size_t count = 0;
      if (!dwarf_offdie(dwarf, offset + headerSize, &die) || dwarf_getsrclines(&die, &lines, &count) != 0) continue;
      Dwarf_Files* table = nullptr;
      std::size_t tableSize = 0;
      if (dwarf_getsrcfiles(&die, &table, &tableSize) != 0) tableSize = 0;
      unitFiles.assign(tableSize, kNoFile);
      std::size_t sequenceBegin = rows.size();
      std::uint32_t sequenceStart = 0;
      const LineRow* last = nullptr;
      for (std::size_t i = 0; i < count; ++i) {
        Dwarf_Line* line = dwarf_onesrcline(lines, i);
        Dwarf_Addr address = 0;
        int number = 0;
        bool end = false;
        Dwarf_Files* lineFiles = nullptr;
        std::size_t index = 0;
        if (!line || dwarf_lineaddr(line, &address) != 0 || dwarf_lineno(line, &number) != 0 ||
            dwarf_lineendsequence(line, &end) != 0 || address > 0xFFFFFFFFu ||
            dwarf_line_file(line, &lineFiles, &index) != 0)
          continue;
        std::uint32_t* known = lineFiles == table && index < tableSize ? &unitFiles[index] : nullptr;
        std::uint32_t file = known ? *known : kNoFile;
        if (file == kNoFile) {
          const char* name = dwarf_linesrc(line, nullptr, nullptr);
          if (!name) continue;
          auto [at, added] = files.try_emplace(name, static_cast<std::uint32_t>(gFiles.size()));
          if (added) gFiles.emplace_back(name);
          file = at->second;
          if (known) *known = file;
        }
        const LineRow row{static_cast<std::uint32_t>(address), file, end ? 0u : static_cast<std::uint32_t>(number)};
        // A row that only repeats the one before adds nothing to a report.
        if (last && last->file == row.file && last->line == row.line && row.line != 0) continue;
        if (rows.size() == sequenceBegin) sequenceStart = row.address;
        rows.push_back(row);
        last = &rows.back();
        if (end) {
          sequences.push_back({sequenceStart, sequenceBegin, rows.size()});
          sequenceBegin = rows.size();
          last = nullptr;
        }
      }
      // A table that stops without ending its last sequence.
      if (rows.size() > sequenceBegin) sequences.push_back({sequenceStart, sequenceBegin, rows.size()});
    }
    dwarf_end(dwarf);
  }
  orderRows(codeRanges(elf), &sequences, &rows);
  packRows(rows, out);
  return !rows.empty();
}

// The address the loader maps the file's first loadable segment at, before
// the bias; false when it has none.
bool firstLoadAddress(Elf* elf, Dwarf_Addr* address) {
  std::size_t count = 0;
  if (!elf || elf_getphdrnum(elf, &count) != 0) return false;
  for (std::size_t i = 0; i < count; ++i) {
    GElf_Phdr header;
    if (gelf_getphdr(elf, static_cast<int>(i), &header) && header.p_type == PT_LOAD) {
      *address = header.p_align ? header.p_vaddr & ~(header.p_align - 1) : header.p_vaddr;
      return true;
    }
  }
  return false;
}

// The lines of the module's file at the path (its own or its debug file),
// read through a handle of ours that is closed again: the pages the copy
// reads go with its mapping rather than staying resident in libdw's.
bool copyLinesFromFile(Dwfl_Module* module, const char* path, Elf* mainElf, Dwarf_Addr mainBias, ModuleLines* out) {
  if (!path) return false;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  Elf* elf = elf_begin(fd, ELF_C_READ_MMAP, nullptr);
  // A debug file may be linked at other addresses than the file it describes.
  Dwarf_Addr bias = mainBias;
  Dwarf_Addr mainAt = 0, fileAt = 0;
  if (firstLoadAddress(mainElf, &mainAt) && firstLoadAddress(elf, &fileAt)) bias = mainBias + mainAt - fileAt;
  const bool copied = copyLines(module, elf, bias, out);
  if (elf) elf_end(elf);
  close(fd);
  return copied;
}

bool isSeparateFile(const char* debugFile, const char* mainFile) {
  return debugFile && (!mainFile || std::strcmp(debugFile, mainFile) != 0);
}

// The name of the symbol the address lies in, by its value and size alone:
// libdw's other lookup also finds the address's section through the module's
// DWARF, which it would read whole for that (a system library's compressed
// debug file is unpacked onto the heap).
const char* symbolAt(Dwfl_Module* module, Dwarf_Addr address) {
  GElf_Sym symbol;
  return dwfl_module_addrsym(module, address, &symbol, nullptr);
}

// Loads now all that a report looks up, so that the report reads and
// allocates nothing while the process is dying: every module's symbols and
// symbol-lookup backend and its lines (libdw builds each of these on first
// use, on the heap).
int warmModule(Dwfl_Module* module, void**, const char*, Dwarf_Addr start, void*) {
  Dwarf_Addr bias;
  dwfl_module_getsymtab(module);
  symbolAt(module, start);
  Dwarf_Addr mainBias = 0;
  Elf* mainElf = dwfl_module_getelf(module, &mainBias);
  // The search for the symbol table has found a separate debug file, when
  // there is one, without libdw's reading its DWARF whole.
  const char* mainFile = nullptr;
  const char* debugFile = nullptr;
  dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr, &mainFile, &debugFile);
  ModuleLines lines{};
  if (copyLinesFromFile(module, mainFile, mainElf, mainBias, &lines) ||
      (isSeparateFile(debugFile, mainFile) && copyLinesFromFile(module, debugFile, mainElf, mainBias, &lines))) {
    gLines.push_back(std::move(lines));
    return DWARF_CB_OK;
  }
  if (!dwfl_module_getdwarf(module, &bias)) return DWARF_CB_OK;
  // A debug file that only libdw's own search for DWARF finds.
  const char* found = nullptr;
  dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr, &mainFile, &found);
  if (isSeparateFile(found, mainFile) && (!debugFile || std::strcmp(found, debugFile) != 0) &&
      copyLinesFromFile(module, found, mainElf, mainBias, &lines)) {
    gLines.push_back(std::move(lines));
    return DWARF_CB_OK;
  }
  dwfl_module_addrdie(module, start, &bias);
  std::size_t count;
  for (Dwarf_Die* cu = nullptr; (cu = dwfl_module_nextcu(module, cu, &bias));) dwfl_getsrclines(cu, &count);
  gDwflLines.push_back(module);
  return DWARF_CB_OK;
}

// The file and line of the address in the module; null when none is known.
const char* lineOf(Dwfl_Module* module, Dwarf_Addr address, int* line) {
  for (const ModuleLines& m : gLines) {
    if (m.module != module) continue;
    if (address < m.bias || address - m.bias > 0xFFFFFFFFu) return nullptr;
    LineRow row;
    if (!rowAt(m, static_cast<std::uint32_t>(address - m.bias), &row) || row.line == 0) return nullptr;
    *line = static_cast<int>(row.line);
    return gFiles[row.file].c_str();
  }
  if (std::find(gDwflLines.begin(), gDwflLines.end(), module) == gDwflLines.end()) return nullptr;
  Dwfl_Line* found = dwfl_module_getsrc(module, address);
  return found ? dwfl_lineinfo(found, nullptr, line, nullptr, nullptr, nullptr) : nullptr;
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
    const char* name = module ? demangle(symbolAt(module, lookup)) : "(n/a)";
    int lineNo = 0;
    const char* file = module ? lineOf(module, lookup, &lineNo) : nullptr;
    int n = file ? formatString(text + length, capacity - length, "%s(%i): %s\r\n", file, lineNo, name)
                 : formatString(text + length, capacity - length, "0x%08lx: %s\r\n",
                                static_cast<unsigned long>(relativeAddress(pc)), name);
    if (n < 0) return length;
    length += static_cast<std::size_t>(n);
  }
  return length;
}

}  // namespace sys
