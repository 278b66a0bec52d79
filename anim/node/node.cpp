/*
 * Supplies what the node kinds share: the traversal step for one input and the context that lasts
 * for one clone or destroy call.
 */
#include "anim/node/node.h"

#include <new>

#include "core/mem/allocation.h"
#include "datacompile/rtti/rtti_table.h"

namespace anim {

std::uint32_t Node::typeName() const { return datacompile::makeRttiDef(kRttiName); }

// For a child A with leaf inputs B and C, kDirect visits A, kPreOrder A, B, C and kPostOrder B, C,
// A; other orders visit nothing.
void Node::visitChild(Node* child, NodeVisitor& visitor, std::uint32_t order) {
  if (!child) return;
  switch (order) {
    case kDirect:
      child->accept(visitor);
      break;
    case kPreOrder:
      child->accept(visitor);
      child->visitChildren(visitor, kPreOrder);
      break;
    case kPostOrder:
      child->visitChildren(visitor, kPostOrder);
      child->accept(visitor);
      break;
    default:
      break;
  }
}

ContextScope::ContextScope(datacompile::CreateContext* given) : context_(given), owned_(given == nullptr) {
  if (owned_) context_ = new datacompile::CreateContext(mem::getSystemDefaultPool());
}

ContextScope::~ContextScope() {
  if (owned_) delete context_;
}

}  // namespace anim
