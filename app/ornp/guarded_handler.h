#pragma once

#include "app/ornp/guarded_list.h"
#include "app/ornp/protected_walk.h"

// The two halves every unsorted handler kind shares (frame, window-message,
// application-init and data-receiver handlers): a handler registered with its
// collection from construction to destruction, and a collection that lets
// its handlers go when it goes. Each kind names its own pair on top.
namespace ornp::detail {

template <typename Handler, typename Collection>
class GuardedCollection;

// A handler built without a collection is never called. The handler class
// calls join and leave from its own constructor and destructor: only there is
// the object already, and still, a Handler.
template <typename Handler, typename Collection>
class GuardedHandler : public GuardedList<Handler, Collection>::Item {
 public:
  GuardedHandler(const GuardedHandler&) = delete;
  GuardedHandler& operator=(const GuardedHandler&) = delete;

  Collection* GetCollection() const { return collection_; }

 protected:
  explicit GuardedHandler(Collection* collection) : collection_(collection) {}
  ~GuardedHandler() = default;

  void join(Handler* self) {
    if (collection_) collection_->pushBack(self);
  }
  void leave(Handler* self) {
    if (collection_) collection_->remove(self);
  }

 private:
  friend class GuardedCollection<Handler, Collection>;
  Collection* collection_;
};

template <typename Handler, typename Collection>
class GuardedCollection : public GuardedList<Handler, Collection> {
 public:
  GuardedCollection() = default;
  // Handlers still registered are let go and no longer called.
  virtual ~GuardedCollection() {
    for (Handler* h = this->head(); h; h = this->nextOf(h))
      static_cast<GuardedHandler<Handler, Collection>*>(h)->collection_ = nullptr;
  }

 protected:
  // Offers every handler, in registration order, to call until it answers
  // true; one that joins during the walk is offered too. True when one did.
  template <typename Call>
  bool broadcastUntil(Call call) {
    return walkUntil(*this, call);
  }
  template <typename Call>
  void broadcast(Call call) {
    walk(*this, call);
  }
};

}  // namespace ornp::detail
