/*
 * Measures how fast a written image of 100,000 objects is made usable in memory, for a
 * pointer-heavy plain type and for one with a virtual table. Each type lists its fields for the
 * writer, which turns live object graphs into image buffers once per process. The timed part then
 * relocates a fresh copy of such a buffer on each iteration.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "datacompile/image/image_relocator.h"
#include "datacompile/type/compiled_type.h"
#include "tools/image_writer/image_writer.h"

namespace benchtypes {

struct Point {
  static constexpr const char* kRttiName = "benchtypes::Point";
  template <typename F>
  static void fields(F& f) {
    f(&Point::x, &Point::y, &Point::z);
  }
  float x = 0, y = 0, z = 0;
};

// A graph node: pointers back and forth, a string, a counted array of members.
struct Link {
  static constexpr const char* kRttiName = "benchtypes::Link";
  template <typename F>
  static void fields(F& f) {
    // counted ties the points pointer to pointCount, which gives the array's length; pointCount is
    // listed as a field of its own as well.
    f(&Link::id, &Link::next, &Link::prev, &Link::name, datacompile::counted(&Link::points, &Link::pointCount),
      &Link::pointCount, &Link::anchor);
  }
  std::uint32_t id = 0;
  Link* next = nullptr;
  Link* prev = nullptr;
  const char* name = nullptr;
  Point* points = nullptr;
  std::uint32_t pointCount = 0;
  Point anchor;
};

// A counted object: its virtual table is set on every object.
class Counted : public cstl::RefObject {
 public:
  static constexpr const char* kRttiName = "benchtypes::Counted";
  // Needed by the vector in images(), which default-constructs all its elements.
  Counted() = default;
  explicit Counted(const datacompile::FieldVisitor& v) : cstl::RefObject(v) {}
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<cstl::RefObject>, &Counted::value, &Counted::other);
  }
  std::uint64_t value = 0;
  Counted* other = nullptr;
};

}  // namespace benchtypes

DATACOMPILE_REGISTER(benchtypes::Link);
DATACOMPILE_REGISTER(benchtypes::Counted);

namespace {

constexpr std::size_t kObjects = 100000;

struct Images {
  datacompile::ImageBuffer links;
  datacompile::ImageBuffer counted;
};

const Images& images() {
  // Built on the first call and kept for later ones. The vectors die when the lambda returns, so
  // only the written buffers remain.
  static const Images built = [] {
    Images out;
    std::vector<benchtypes::Link> links(kObjects);
    std::vector<benchtypes::Point> points(kObjects * 4);
    for (std::size_t i = 0; i < kObjects; ++i) {
      links[i].id = static_cast<std::uint32_t>(i);
      links[i].next = i + 1 < kObjects ? &links[i + 1] : nullptr;
      links[i].prev = i ? &links[i - 1] : nullptr;
      links[i].name = "link";
      // Link i takes four points of its own from the shared array: link 2 has points 8 to 11. Both
      // vectors are full size from the start, so these addresses stay valid until the write.
      links[i].points = &points[i * 4];
      links[i].pointCount = 4;
    }
    datacompile::ImageWriter linkWriter;
    linkWriter.add(links.data(), links.size());
    linkWriter.write(out.links);

    std::vector<benchtypes::Counted> counted(kObjects);
    // 7919 shares no factor with 100,000, so each object is pointed at exactly once, by a target
    // far from its neighbour's: object 1 points at 7919, object 13 at 102947 % 100000 = 2947, and
    // object 0 at itself.
    for (std::size_t i = 0; i < kObjects; ++i) counted[i].other = &counted[(i * 7919) % kObjects];
    datacompile::ImageWriter countedWriter;
    countedWriter.add(counted.data(), counted.size());
    countedWriter.write(out.counted);
    return out;
  }();
  return built;
}

void relocate(benchmark::State& state, const datacompile::ImageBuffer& image) {
  datacompile::ImageBuffer work;
  work.allocate(image.size(), 64);
  for (auto _ : state) {
    state.PauseTiming();
    // Relocation works in place on the buffer, so each iteration needs the untouched bytes again;
    // the copy is kept out of the timing.
    std::memcpy(work.data(), image.data(), image.size());
    state.ResumeTiming();
    datacompile::ImageRelocator relocator;
    bool ok = relocator.relocate(work.data(), work.size());
    benchmark::DoNotOptimize(ok);
    if (!ok) state.SkipWithError("image refused");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
  // kIsRate divides the total by the elapsed time, giving objects per second.
  state.counters["objects/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kObjects), benchmark::Counter::kIsRate);
}

void BM_RelocateLinkedObjects(benchmark::State& state) { relocate(state, images().links); }
BENCHMARK(BM_RelocateLinkedObjects)->Unit(benchmark::kMillisecond);

void BM_RelocateCountedObjects(benchmark::State& state) { relocate(state, images().counted); }
BENCHMARK(BM_RelocateCountedObjects)->Unit(benchmark::kMillisecond);

}  // namespace
