/*
 * Runs the debug-draw library from pool creation to teardown. StepGatherer adds up timer steps,
 * and FrameDrawer calls drawFrame at the end of a frame, which hands the sum to the timed list
 * through update and draws the default set if it has content. Primitives enter both through
 * addPrimitive, and console commands change the default set's names.
 */
#include "gfx/ornd/manager.h"

#include "app/vel/command_line.h"
#include "core/cstl/strings.h"
#include "core/mem/pool_factory.h"
#include "gfx/device/render_device.h"
#include "gfx/ornd/screen_draw.h"

namespace ornd {

Manager::StepGatherer::StepGatherer(Manager* owner) : HDL_TIMER(kTimerOrder, ornp::getTimerCollection()), owner(owner) {}

void Manager::StepGatherer::OnTimer(float step) { owner->addTimeStep(step); }

Manager::FrameDrawer::FrameDrawer(Manager* owner) : HDL_END_FRAME(ornp::getEndFrameCollection()), owner(owner) {}

void Manager::FrameDrawer::OnEndFrame() { owner->drawFrame(); }

Manager::Manager(std::size_t poolSize) : HDL_CMD_MANAGER(kCommandOrder, ornp::getCmdManagerCollection()) {
  // Must come first, because the dummies and both lists are allocated from this pool.
  setLibraryPool(mem::createBufferPool(kPoolName, poolSize, mem::getSystemDefaultPool(), true));
  for (DummyCreator* c = DummyCreator::creators().head(); c; c = c->nextItem()) c->createDummy();
  // Without a pool both lists stay null, which the other methods check for.
  if (libraryPool()) {
    defaultSet_ = new (MEM_NEW_IN(libraryPool())) DefaultSet();
    timedList_ = new (MEM_NEW_IN(libraryPool())) TimedList();
  }
}

Manager::~Manager() {
  mem::deleteFromPool(timedList_, libraryPool(), mem::ownCodeAddress());
  timedList_ = nullptr;
  mem::deleteFromPool(defaultSet_, libraryPool(), mem::ownCodeAddress());
  defaultSet_ = nullptr;
  DummyCreatorList& creators = DummyCreator::creators();
  while (DummyCreator* c = creators.head()) {
    // Unlinking the head is what moves the loop on to the next creator.
    creators.remove(c);
    c->destroyDummy();
  }
  // Last, since the deletions above still need the pool.
  setLibraryPool(mem::PoolRef());
}

std::int32_t Manager::ExecuteCommand(const char* name, const vel::COMMAND_LINE& cmd) {
  if (!name || cstl::compareNoCase(name, "ornd") != 0) return ornp::kCmdNotMine;
  // Argument 0 is the command itself, so the verb is 1 and the set name 2.
  if (cmd.Count() < 2) return ornp::kCmdRefused;
  const char* verb = cmd.GetArg(1, true);
  bool add = verb && cstl::compareNoCase(verb, "addset") == 0;
  bool remove = verb && cstl::compareNoCase(verb, "remset") == 0;
  if (!add && !remove) return ornp::kCmdRefused;
  const char* set = cmd.Count() >= 3 ? cmd.GetArg(2, true) : nullptr;
  if (!set || !defaultSet_) return ornp::kCmdRefused;
  if (add) return defaultSet_->addName(set) ? ornp::kCmdDone : ornp::kCmdRefused;
  defaultSet_->removeName(set);
  return ornp::kCmdDone;
}

PrimitiveLive* Manager::addPrimitive(Primitive* primitive) {
  if (!primitive || primitive->isStatic() || !timedList_) return PrimitiveLive::dummy();
  // A primitive already in a set stays there.
  if (!primitive->set && defaultSet_) defaultSet_->add(primitive);
  PrimitiveLive* entry = new (MEM_NEW_IN(libraryPool())) PrimitiveLive(primitive);
  if (!entry) {
    // The primitive is gone after this, so the caller must not use its pointer again.
    deletePrimitive(primitive);
    return PrimitiveLive::dummy();
  }
  timedList_->append(entry);
  return entry;
}

void Manager::update(const gfx::Camera* context) {
  if (timedList_) timedList_->age(timeStep_, mask_);
  // Each step ages the list once: 0.016 and 0.017 gathered between updates arrive as 0.033. The
  // mask is cleared too and must be set again for the next update.
  timeStep_ = 0.0f;
  mask_ = 0;
  if (context && defaultSet_) defaultSet_->drawAll(context);
}

void Manager::drawFrame() {
  gfx::system::RenderDevice* rd = gfx::system::RenderDevice::get();
  // An empty set needs no scene of its own.
  if (!rd || !rd->device || !defaultSet_ || defaultSet_->size() == 0) {
    // Timed entries still age when nothing is drawn.
    update(nullptr);
    return;
  }
  drawOverFrame([](void* self) { static_cast<Manager*>(self)->update(&static_cast<Manager*>(self)->camera_); }, this);
}

}  // namespace ornd
