#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>
#include <vector>

#include "sound/intrusive_dlist.h"
#include "sound/lock_free_stack.h"

namespace {

struct Node {
  int value;
  std::uint32_t reserved = 0;
  Node* next = nullptr;
};

TEST(LockFreeStack, PopsNewestFirstAndDetachesWhole) {
  sound::TypedLockFreeStack<Node> s;
  Node n[3] = {{1}, {2}, {3}};
  EXPECT_EQ(s.pop(), nullptr);
  for (Node& x : n) s.push(&x);
  EXPECT_EQ(s.pop(), &n[2]);
  s.push(&n[2]);
  Node* chain = s.detachAll();
  EXPECT_TRUE(s.empty());
  std::vector<int> seen;
  for (Node* x = chain; x; x = x->next) seen.push_back(x->value);
  EXPECT_EQ(seen, (std::vector<int>{3, 2, 1}));
  // A chain goes on whole, its first node on top.
  n[0].next = &n[1];
  s.pushChain(&n[0], &n[1]);
  EXPECT_EQ(s.pop(), &n[0]);
  EXPECT_EQ(s.pop(), &n[1]);
  EXPECT_EQ(s.pop(), nullptr);
}

// A pop preempted between reading the top's link and its exchange, while
// other threads make 65,536 changes that leave the same node on top with
// another link: the exchange must fail, not install the stale link. The
// preemption is made exact with page faults: the top node's page faults the
// link read, whose handler then makes the stack's page fault the exchange,
// whose handler makes the changes.
struct PreemptedPop {
  std::size_t page = 0;
  char* nodePage = nullptr;
  char* stackPage = nullptr;
  sound::TypedLockFreeStack<Node>* stack = nullptr;
  Node* a = nullptr;
  Node others[2] = {{2}, {3}};
  bool changed = false;
};
PreemptedPop gPreempted;

bool onPage(void* address, char* page) {
  auto* at = static_cast<char*>(address);
  return at >= page && at < page + gPreempted.page;
}

void preemptedPopFault(int, siginfo_t* info, void*) {
  PreemptedPop& p = gPreempted;
  if (onPage(info->si_addr, p.nodePage)) {
    mprotect(p.nodePage, p.page, PROT_READ | PROT_WRITE);
    mprotect(p.stackPage, p.page, PROT_NONE);
    return;
  }
  if (onPage(info->si_addr, p.stackPage) && !p.changed) {
    mprotect(p.stackPage, p.page, PROT_READ | PROT_WRITE);
    // a -> b -> c becomes a alone in exactly 65,536 changes.
    p.stack->pop();
    p.stack->pop();
    p.stack->pop();
    p.stack->push(p.a);
    for (int i = 0; i < (65536 - 4) / 2; ++i) p.stack->push(p.stack->pop());
    p.changed = true;
    return;
  }
  signal(SIGSEGV, SIG_DFL);
}

TEST(LockFreeStack, APreemptedPopSurvivesTheChangeCountComingRound) {
  PreemptedPop& p = gPreempted;
  p.page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* pages = mmap(nullptr, 2 * p.page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  p.nodePage = static_cast<char*>(pages);
  p.stackPage = p.nodePage + p.page;
  p.a = new (p.nodePage) Node{1};
  p.stack = new (p.stackPage) sound::TypedLockFreeStack<Node>();
  p.stack->push(&p.others[1]);
  p.stack->push(&p.others[0]);
  p.stack->push(p.a);

  struct sigaction action = {}, saved = {};
  action.sa_sigaction = &preemptedPopFault;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGSEGV, &action, &saved), 0);
  mprotect(p.nodePage, p.page, PROT_NONE);
  Node* popped = p.stack->pop();
  sigaction(SIGSEGV, &saved, nullptr);
  mprotect(p.nodePage, p.page, PROT_READ | PROT_WRITE);
  mprotect(p.stackPage, p.page, PROT_READ | PROT_WRITE);

  EXPECT_TRUE(p.changed);
  EXPECT_EQ(popped, p.a);
  // b and c were taken meanwhile: neither may be on the stack again.
  EXPECT_EQ(p.stack->peek(), nullptr);
  p.stack->~TypedLockFreeStack();
  munmap(pages, 2 * p.page);
}

struct Item : sound::IntrusiveDListItem<Item> {
  explicit Item(int v) : value(v) {}
  int value;
};
using List = sound::IntrusiveDList<sound::IntrusiveDListItem<Item>>;

std::vector<int> values(const List& l) {
  std::vector<int> out;
  for (auto* i = l.first(); i != List::end(); i = List::nextOf(i)) out.push_back(i->owner()->value);
  return out;
}

TEST(IntrusiveDList, MarkerEndsAndEmptiesTheList) {
  List l;
  EXPECT_TRUE(l.empty());
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(l.first()), 0xdeadbeefu);
  Item a(1), b(2), c(3);
  EXPECT_FALSE(a.isLinked());
  l.append(&a);
  l.append(&b);
  l.append(&c);
  EXPECT_EQ(values(l), (std::vector<int>{1, 2, 3}));
  l.remove(&b);
  EXPECT_EQ(b.next, nullptr);
  EXPECT_EQ(b.prev, nullptr);
  EXPECT_EQ(values(l), (std::vector<int>{1, 3}));
  List other;
  other.append(&b);
  l.appendList(other);
  EXPECT_TRUE(other.empty());
  EXPECT_EQ(values(l), (std::vector<int>{1, 3, 2}));
  EXPECT_EQ(l.last(), &b);
  l.clear();
  EXPECT_TRUE(l.empty());
  EXPECT_FALSE(a.isLinked());
}

}  // namespace
