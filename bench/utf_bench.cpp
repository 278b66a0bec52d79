// UTF-8 to UTF-16 of 1 MiB of mixed text (ASCII, Cyrillic, CJK, emoji),
// strict, beside glibc's iconv on the same bytes.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/utf/utf.h"

namespace {

// Built on the first call and kept for the whole run, so both benchmarks convert the very same
// bytes.
const std::string& mixedText() {
  static const std::string text = [] {
    const std::string pieces[] = {"The quick brown fox jumps over the lazy dog. ",
                                  "\xD0\x93\xD0\xBE\xD0\xBD\xD0\xBA\xD0\xB0 \xD0\xBD\xD0\xB0\xD1\x87\xD0\xB0\xD0\xBB\xD0\xB0\xD1\x81\xD1\x8C. ",
                                  "\xE6\xAF\x94\xE8\xB5\x9B\xE5\xBC\x80\xE5\xA7\x8B\xE3\x80\x82",
                                  "\xF0\x9F\x8F\x81\xF0\x9F\x9A\x97 "};
    std::string s;
    for (std::size_t i = 0; s.size() < (1u << 20); ++i) s += pieces[i % 4];
    while (s.size() > (1u << 20)) s.pop_back();
    // Never end inside a sequence.
    while ((static_cast<std::uint8_t>(s.back()) & 0xC0) == 0x80 || static_cast<std::uint8_t>(s.back()) >= 0xC0)
      s.pop_back();
    // The last byte is ASCII by now: the trim above also drops complete multi-byte characters at
    // the tail, so the text can fall a little short of 1 MiB.
    return s;
  }();
  return text;
}

void BM_Utf8ToUtf16(benchmark::State& state) {
  const std::string& text = mixedText();
  // One unit per input byte is always enough: sequences of one to three bytes give one unit, and
  // the four bytes of an emoji give two.
  std::vector<char16_t> out(text.size());
  for (auto _ : state) {
    // The converter takes both cursors by address, so each pass sets them back to the start.
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    char16_t* t = out.data();
    utf::Result r = utf::utf8ToUtf16(&p, p + text.size(), &t, out.data() + out.size(), utf::kStrict);
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(t);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf8ToUtf16);

void BM_IconvUtf8ToUtf16(benchmark::State& state) {
  const std::string& text = mixedText();
  std::vector<char16_t> out(text.size());
  // The byte order is named because glibc puts a byte order mark before plain UTF-16 output.
  iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
  for (auto _ : state) {
    // With null buffers iconv just returns the descriptor to its initial state, so no pass
    // inherits one from the last.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(text.data());
    std::size_t srcLeft = text.size();
    char* dst = reinterpret_cast<char*>(out.data());
    std::size_t dstLeft = out.size() * sizeof(char16_t);
    std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(dst);
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_IconvUtf8ToUtf16);

}  // namespace
