#pragma once

#include <cstdint>

#include "datacompile/image/create_context.h"
#include "datacompile/image/field_visitor.h"
#include "datacompile/type/describe.h"

// The interface of every node of an animation graph. A graph is a tree: a
// node owns its inputs, the network owns the root. Evaluating a node appends
// operations to the queue whose net effect is exactly one more pose on the
// executor's stack; without a queue it appends nothing but still advances
// and raises its events.
namespace anim {

class FiredEvents;
class OperationQueue;
class NodeVisitor;

class Node {
 public:
  static constexpr const char* kRttiName = "anim::Node";
  template <typename F>
  static void fields(F& f) {
    f();
  }
  // Orders of visitChildren.
  enum VisitOrder : std::uint32_t { kDirect = 0, kPreOrder = 1, kPostOrder = 2 };

  Node() = default;
  explicit Node(const datacompile::FieldVisitor&) {}
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  // The id of the node's kind: the CRC-32 of its qualified name.
  virtual std::uint32_t typeName() const;
  virtual void compiledDataHook(void*, void*) {}
  // A copy for the running system, made in the context's pool; a node the
  // context already copied is found there instead. A null context is
  // made for the call.
  virtual Node* clone(datacompile::CreateContext* context) = 0;
  // Destroys a copy made by clone with the inputs the context has not met.
  virtual void destroyInContext(datacompile::CreateContext* context) = 0;
  // Destroys the inputs too.
  virtual ~Node() = default;
  virtual void reset() = 0;
  virtual void evaluate(OperationQueue* queue, FiredEvents& fired, float dt) = 0;
  virtual void accept(NodeVisitor& visitor) = 0;
  virtual void visitChildren(NodeVisitor& visitor, std::uint32_t order) = 0;

 protected:
  // One input of visitChildren.
  static void visitChild(Node* child, NodeVisitor& visitor, std::uint32_t order);
};

class StateMachineNode;
class SingleFrameNode;
class RandomContainerNode;
class NullNode;
class FilterNode;
class Blend2Node;
class Blend2MatchEventsNode;
class AnimationNode;

// One operation per node kind; all do nothing unless overridden.
class NodeVisitor {
 public:
  virtual ~NodeVisitor() = default;
  virtual void visitNode(Node*) {}
  virtual void visitStateMachine(StateMachineNode*) {}
  virtual void visitSingleFrame(SingleFrameNode*) {}
  virtual void visitRandomContainer(RandomContainerNode*) {}
  virtual void visitNull(NullNode*) {}
  virtual void visitFilter(FilterNode*) {}
  virtual void visitBlend2(Blend2Node*) {}
  virtual void visitBlend2MatchEvents(Blend2MatchEventsNode*) {}
  virtual void visitAnimation(AnimationNode*) {}
};

// A context for one clone or destroy call when the caller gave none.
class ContextScope {
 public:
  explicit ContextScope(datacompile::CreateContext* given);
  ~ContextScope();
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;
  datacompile::CreateContext& get() { return *context_; }

 private:
  datacompile::CreateContext* context_;
  bool owned_;
};

// The copy of loaded made in this context: found, or cloned now.
template <typename T>
T* findOrClone(T* loaded, datacompile::CreateContext& context) {
  if (!loaded) return nullptr;
  if (void* found = context.findInstance(loaded)) return static_cast<T*>(found);
  return static_cast<T*>(loaded->clone(&context));
}

// Destroys a cloned input unless the context met it already.
template <typename T>
void destroyUnlessMet(T*& input, datacompile::CreateContext& context) {
  if (input && !context.findInstance(input)) input->destroyInContext(&context);
  input = nullptr;
}

}  // namespace anim
