/*
 * Stacks an empty pose and raises events, for a node without inputs. evaluate raises the events
 * even without a queue and ignores the time step. A clone shares the event list of its source, so
 * destroyInContext detaches the list before deleting the node.
 */
#include "anim/node/null_node.h"

#include "anim/pose/operation_queue.h"
#include "core/mem/allocation.h"
#include "datacompile/rtti/rtti_table.h"

namespace anim {

NullNode::NullNode(const char* name) : EventOwner(new EventList(0)), name_(name) {}

std::uint32_t NullNode::typeName() const { return datacompile::makeRttiDef(kRttiName); }

void NullNode::evaluate(OperationQueue* queue, FiredEvents& fired, float) {
  if (queue) queue->pushEmpty();
  raiseWholeSpanEvents(fired);
}

void NullNode::accept(NodeVisitor& visitor) { visitor.visitNull(this); }

Node* NullNode::clone(datacompile::CreateContext* given) {
  ContextScope scope(given);
  datacompile::CreateContext& c = scope.get();
  if (void* found = c.findInstance(this)) return static_cast<Node*>(found);
  auto* copy = new (MEM_NEW_IN(c.pool())) NullNode(name_.c_str());
  if (!copy) return nullptr;
  // Stored as Node*, the type a found copy is cast back to above.
  c.registerInstance(this, static_cast<Node*>(copy));
  // Takes the place of the list the constructor made for the copy.
  copy->shareEventList(eventList());
  return copy;
}

void NullNode::destroyInContext(datacompile::CreateContext* given) {
  ContextScope scope(given);
  datacompile::CreateContext& c = scope.get();
  c.registerInstance(this, static_cast<Node*>(this));
  shareEventList(nullptr);
  mem::deleteFromPool(static_cast<Node*>(this), c.pool(), mem::ownCodeAddress());
}

}  // namespace anim
