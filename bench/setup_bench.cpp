// Reading a generated setup file of 1000 variables (every kind, 100 file
// paths, some arrays) into a document, beside a raw pass over the same bytes
// that only splits lines and converts the numbers with strtod. Beside the
// bytes a variable takes here stands what the layout that reserves all 1024
// elements of every variable would take for the same file.
#include <malloc.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "setup/format/gsf_document.h"
#include "setup/format/gsf_text_reader.h"
#include "setup/format/var_descriptor.h"

namespace {

using namespace gsf2;

constexpr int kVariables = 1000;
constexpr int kFileVariables = 100;
constexpr int kArrayElements = 4;

struct Kind {
  const char* word;
  std::size_t elementSize;
  const char* value;
};

// The eight kinds beside File, their element size and a value.
const Kind kKinds[] = {
    {"Bool", sizeof(std::uint8_t), "1"},
    {"Int", sizeof(std::int32_t), "123456"},
    {"Float", sizeof(float), "1250.5"},
    {"Text", sizeof(char*), "\"a wheel of the car\""},
    {"R2DV", sizeof(R2DV), "{1.5, -2.25}"},
    {"R3DV", sizeof(R3DV), "{0, 1.75, -3}"},
    {"ARGB", sizeof(std::uint32_t), "{255, 128, 64, 32}"},
    {"Rect", sizeof(RECT), "{0, 0, 640, 480}"},
};

// A variable of the design's layout: its name, count and flag, and 1024 elements.
constexpr std::size_t kFixedPart = kNameCapacity + 2 * sizeof(std::int32_t) + sizeof(void*);
constexpr std::size_t fixedLayout(std::size_t elementSize) { return kFixedPart + kMaxElements * elementSize; }

struct GeneratedFile {
  GeneratedFile() {
    text = ".Setup Generated\n";
    for (int i = 0; i < kVariables; ++i) {
      bool file = i % (kVariables / kFileVariables) == 0;
      const Kind& k = kKinds[i % 8];
      bool array = !file && i % 10 == 3;
      std::string value = file ? "\"data/cars/parts/model" + std::to_string(i) + ".mdl\"" : k.value;
      text += std::string(file ? "File" : k.word) + " v" + std::to_string(i);
      if (array) {
        text += "[" + std::to_string(kArrayElements) + "] = {";
        for (int e = 0; e < kArrayElements; ++e) text += (e ? ", " : "") + value;
        text += "}\n";
      } else {
        text += " = " + value + "\n";
      }
      fixedBytes += fixedLayout(file ? sizeof(PATH) : k.elementSize);
      if (!file && k.elementSize == sizeof(char*) && k.value[0] == '"')
        fixedBytes += (array ? kArrayElements : 1) * (std::strlen(k.value) - 1);
    }
    text += ".End\n";
  }
  std::string text;
  // The same variables in the 1024-element layout, strings included.
  std::size_t fixedBytes = 0;
};

const GeneratedFile& generated() {
  static const GeneratedFile made;
  return made;
}

bool readInto(GSF_DOCUMENT* doc, const std::string& text) {
  _GSF_TEXT_READER* reader = _GSF_TEXT_READER::OpenOnMemory("generated.gsf", text.data(), text.size(), nullptr, nullptr);
  if (!reader) return false;
  bool ok = doc->Read(GSF_READ_SETUP, 1, reader);
  reader->Close();
  return ok;
}

std::size_t bytesInUse() { return mallinfo2().uordblks; }

void BM_SetupDocumentRead(benchmark::State& state) {
  const GeneratedFile& f = generated();
  std::size_t held = 0;
  {
    std::size_t before = bytesInUse();
    GSF_DOCUMENT doc(nullptr, "generated.gsf");
    if (!readInto(&doc, f.text)) state.SkipWithError("the generated file does not read");
    held = bytesInUse() - before;
  }
  for (auto _ : state) {
    GSF_DOCUMENT doc(nullptr, "generated.gsf");
    benchmark::DoNotOptimize(readInto(&doc, f.text));
  }
  state.SetBytesProcessed(state.iterations() * f.text.size());
  state.counters["bytes_per_variable"] = static_cast<double>(held) / kVariables;
  state.counters["bytes_per_variable_1024_layout"] = static_cast<double>(f.fixedBytes) / kVariables;
  state.counters["file_variable_1024_layout_bytes"] = static_cast<double>(fixedLayout(sizeof(PATH)));
}

// The peer: lines split and every number converted, nothing kept.
void BM_RawLinesAndStrtod(benchmark::State& state) {
  const GeneratedFile& f = generated();
  for (auto _ : state) {
    double sum = 0;
    std::size_t lines = 0;
    const char* p = f.text.c_str();
    while (*p) {
      const char* end = std::strchr(p, '\n');
      if (!end) end = p + std::strlen(p);
      ++lines;
      const char* c = std::strchr(p, '=');
      while (c && c < end) {
        if ((*c >= '0' && *c <= '9') || *c == '-') {
          char* next = nullptr;
          sum += std::strtod(c, &next);
          c = next > c ? next : c + 1;
        } else {
          ++c;
        }
      }
      p = *end ? end + 1 : end;
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(state.iterations() * f.text.size());
}

BENCHMARK(BM_SetupDocumentRead);
BENCHMARK(BM_RawLinesAndStrtod);

}  // namespace
