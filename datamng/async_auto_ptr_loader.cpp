/*
 * Loads the files named by a block's unresolved external pointers, one after another. Each step()
 * advances the running sub-loader or starts the next one, so it must be called repeatedly until
 * the state leaves kWorking.
 */
#include "datamng/async_auto_ptr_loader.h"

#include "datamng/async_file_loader.h"
#include "datamng/data_management.h"
#include "datamng/ext_pointer_data.h"
#include "datamng/provider_block.h"
#include "datamng/report.h"
#include "core/mem/allocation.h"

namespace datamng {

AsyncAutoPtrLoader::AsyncAutoPtrLoader(ProviderBlock* block, IAllocatorMap* map, std::uint32_t nesting)
    : state_(block && block->slots.count() > 0 ? kWorking : kDone), block_(block), map_(map), nesting_(nesting) {}

AsyncAutoPtrLoader::~AsyncAutoPtrLoader() { releaseSubLoader(); }

void AsyncAutoPtrLoader::releaseSubLoader() {
  mem::deleteFromPool(sub_, getCommonPool(), mem::ownCodeAddress());
  sub_ = nullptr;
}

void AsyncAutoPtrLoader::step() {
  if (state_ != kWorking) return;
  if (sub_) {
    sub_->update();
    AsyncFileLoader::State s = sub_->state();
    if (s == AsyncFileLoader::kFailed) {
      state_ = kFailed;
      releaseSubLoader();
      return;
    }
    // Still loading: cursor_ stays on this slot until its file is done.
    if (s != AsyncFileLoader::kDone) return;
    releaseSubLoader();
    ++cursor_;
  }
  for (; cursor_ < block_->slots.count(); ++cursor_) {
    ExtPointerData* handle = block_->slots[cursor_];
    // Checked only when the cursor arrives, so a slot resolved in the meantime starts no load.
    if (handle->isResolved() || !handle->getName()) continue;
    // Ends chains of files that refer to each other in a circle, which would otherwise nest
    // without limit.
    if (nesting_ >= AsyncFileLoader::kMaxNesting) {
      reportError("external data \"%s\": files refer to files more than %u deep", handle->getName(),
                               AsyncFileLoader::kMaxNesting);
      state_ = kFailed;
      return;
    }
    sub_ = new (MEM_NEW_IN(getCommonPool())) AsyncFileLoader(handle->getName(), true, true, map_);
    if (!sub_) {
      state_ = kFailed;
      return;
    }
    // One deeper than this loader, so the depth adds up along the chain.
    sub_->nesting_ = nesting_ + 1;
    sub_->start();
    return;
  }
  state_ = kDone;
}

}  // namespace datamng
