// Feeds arbitrary bytes to the movie loader as "dswf/fuzz.dswf" of a memory
// driver: the file must be refused or load as a movie whose walks (setting
// up an instance, searching names, hit tests, playing and ticking its nodes,
// releasing it) stay inside the image and the instance block.
#include <cstdint>
#include <string>

#include "datamng/async_file_loader.h"
#include "datamng/data_management.h"
#include "core/log/log_tracer.h"
#include "fs/async/mount_table.h"
#include "fs/tests/fake_driver.h"
#include "gui/swf/charaster.h"
#include "gui/swf/movie_check.h"
#include "gui/swf/movie_instance.h"

namespace {

constexpr std::uint32_t kNames = 64;
// Instance blocks the target makes; a larger one is a valid movie, but slow to fuzz.
constexpr std::uint32_t kMaxBlock = 1u << 20;

class Quiet : public vel::LogTracer {
 public:
  void trace(const vel::LogRecord&) override {}
};

void play(swf::FlashInstanceCreationData& root) {
  swf::MovieInstance instance;
  if (!instance.init(&root)) return;
  swf::Charaster* movie = root.character;
  movie->findByName(instance.data(), "panel");
  movie->hitTest(1, 1, instance.data());
  // Every node played over its whole range and back, the root looping.
  for (swf::MovieInstanceNode* n = instance.nodes().head(); n;
       n = static_cast<swf::MovieInstanceNode::InstanceItem*>(n)->nextItem()) {
    n->play(0, swf::Movie::kLastFrame, false, nullptr);
    n->setCurrentFrame(swf::Movie::kLastFrame);
  }
  instance.playGroupRandom(nullptr, swf::Movie::kLastFrame, 0, true, nullptr);
  instance.play(swf::Movie::kLastFrame, 0, true);
  for (int tick = 0; tick < 4; ++tick) instance.update(0.1f);
  instance.release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Quiet quiet;
  static const bool ready = (vel::registerLogTracer(&quiet), fs::async::MountTable::create());
  if (!ready || !datamng::initialize("", kNames, datamng::kGameCommonPoolSize)) return 0;
  cstl::RefPtr<FakeDriver> driver(new FakeDriver("memory", nullptr, 8, false));
  driver->files["dswf/fuzz.dswf"] = std::string(reinterpret_cast<const char*>(data), size);
  fs::async::MountTable::get()->mount(driver, "/");
  {
    // Its references are not followed: a movie's only ones name textures.
    datamng::AsyncFileLoader loader("dswf/fuzz.dswf", true, false);
    loader.loadSync();
    datamng::ExtPointerData handle("dswf/fuzz.dswf");
    swf::FlashInstanceCreationData* root = swf::loadedMovie(handle);
    if (root && root->instanceBlockSize <= kMaxBlock) play(*root);
  }
  datamng::shutdown();
  fs::async::MountTable::get()->unmount("/");
  return 0;
}
