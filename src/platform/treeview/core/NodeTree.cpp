/*
 * Keeps a tree of nodes whose memory comes from a slot pool, each slot a Node followed by the
 * view's data, and exposes structure, lazy initialisation, selection, focus, walks, visible rows
 * and sorting to the view that hosts it. Any handler may add, delete or reorder nodes, so every
 * method re-checks Alive after calling out and collects node lists before acting on them. Deletion
 * has two phases: Bury marks a subtree vsDeleted and fires OnFreeNode, then ReleaseDeleted
 * destroys the data and returns the slots. Structure changes reach the host through
 * StructureDirty, node repaints through NotifyNode, and selection reports through a timer that
 * ends in FlushChange; BeginUpdate and EndUpdate hold these back.
 */
#include "platform/treeview/core/NodeTree.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Under AddressSanitizer, a poisoned region makes any later read or write of it a reported error
// until it is unpoisoned again.
#define QV_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define QV_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
// Without the sanitizer the macros only evaluate their arguments, so the calls compile the same
// way and do nothing.
#define QV_POISON(p, n) ((void)(p), (void)(n))
#define QV_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace treeview {

// Nodes live in slots of a few large blocks: a list of 100,000 rows costs
// one allocation, and a pointer can be checked for belonging to the tree
// without touching the memory it points to. Released slots are poisoned
// under AddressSanitizer, so a view that keeps a dead node and uses it is
// caught there.
class NodeTree::Pool {
 public:
  // The slot size stays fixed for the pool's life; NewNodes passes sizeof(Node) plus the data size
  // rounded up to 16.
  explicit Pool(std::size_t slotSize) : slot_(slotSize) {}
  // Frees the blocks only; node data destructors have already run in ReleaseDeleted.
  ~Pool() { Reset(); }

  std::size_t SlotSize() const { return slot_; }
  std::size_t Live() const { return live_; }

  // count zeroed slots.
  void Allocate(std::size_t count, std::vector<Node*>& out) {
    // Free slots are reused first, newest released first, and zeroed by hand; only the rest come
    // from one new block.
    out.clear();
    out.reserve(count);
    while (count > 0 && !free_.empty()) {
      Node* n = free_.back();
      free_.pop_back();
      QV_UNPOISON(n, slot_);
      // A reused slot still holds the previous node's states, links and data, so it is cleared to
      // the same all-zero state a fresh calloc block starts in.
      std::memset(static_cast<void*>(n), 0, slot_);
      SetLive(n, true);
      out.push_back(n);
      --count;
    }
    if (count > 0) {
      // Small requests get a block of 64 slots so repeated AddChild calls allocate rarely; a
      // request of 100,000 gets exactly 100,000 slots and leaves none spare.
      std::size_t slots = std::max<std::size_t>(count, 64);
      Chunk c;
      c.begin = static_cast<char*>(std::calloc(slots, slot_));
      if (c.begin == nullptr) throw std::bad_alloc();
      c.slots = slots;
      // One live bit per slot in 64-bit words, rounded up: 100 slots need 2 words.
      c.live.assign((slots + 63) / 64, 0);
      // Inserting at the upper bound keeps chunks_ sorted by start address, which Owns and SetLive
      // rely on for their binary search.
      auto at = std::upper_bound(chunks_.begin(), chunks_.end(), c.begin,
                                 [](const char* p, const Chunk& k) { return p < k.begin; });
      at = chunks_.insert(at, std::move(c));
      Chunk& k = *at;
      for (std::size_t i = 0; i < count; ++i) {
        Node* n = reinterpret_cast<Node*>(k.begin + i * slot_);
        k.live[i / 64] |= std::uint64_t(1) << (i % 64);
        out.push_back(n);
      }
      // Spare slots are pushed from the highest down to count, so free_.back() is the lowest spare
      // address. Example: count 10 in a 64-slot block pushes slots 63 to 10, and the next
      // allocation takes slot 10.
      for (std::size_t i = slots; i-- > count;) {
        Node* n = reinterpret_cast<Node*>(k.begin + i * slot_);
        QV_POISON(n, slot_);
        free_.push_back(n);
      }
    }
    // Counts both the reused and the newly carved slots handed out by this call.
    live_ += out.size();
  }

  // The slot's live bit is cleared before poisoning, so Owns rejects the pointer at once even
  // though its block stays allocated.
  void Release(Node* n) {
    SetLive(n, false);
    QV_POISON(n, slot_);
    free_.push_back(n);
    --live_;
  }

  // Decides membership from addresses and the live bits alone, never reading the node, so a
  // dangling pointer can be tested. Example with a 64-byte slot: an address 130 bytes into a block
  // has offset 130 % 64 = 2 and is rejected.
  bool Owns(const Node* n) const {
    const char* p = reinterpret_cast<const char*>(n);
    auto at = std::upper_bound(chunks_.begin(), chunks_.end(), p,
                               [](const char* q, const Chunk& k) { return q < k.begin; });
    // An address below the first block belongs to no block.
    if (at == chunks_.begin()) return false;
    --at;
    std::size_t off = std::size_t(p - at->begin);
    // Rejects addresses past the block's last slot and addresses inside a slot rather than at its
    // start.
    if (off >= at->slots * slot_ || off % slot_ != 0) return false;
    std::size_t i = off / slot_;
    return (at->live[i / 64] >> (i % 64)) & 1;
  }

  // Every slot is free again; the blocks go back to the system.
  void Reset() {
    // Each block is unpoisoned whole before it goes back to the allocator, so the allocator's own
    // writes into it are not reported.
    for (Chunk& c : chunks_) {
      QV_UNPOISON(c.begin, c.slots * slot_);
      std::free(c.begin);
    }
    chunks_.clear();
    free_.clear();
    // The free list of a large tree is itself a sizeable allocation; shrink_to_fit gives its
    // capacity back along with the blocks.
    free_.shrink_to_fit();
    live_ = 0;
  }

 private:
  // One calloc'd block: its start address, its number of slots and a bitmap of which slots are
  // handed out.
  struct Chunk {
    char* begin = nullptr;
    std::size_t slots = 0;
    std::vector<std::uint64_t> live;
  };

  // Only called with slots of this pool, so some block starts at or before the pointer and
  // stepping back from the upper bound lands on it.
  void SetLive(Node* n, bool live) {
    const char* p = reinterpret_cast<const char*>(n);
    auto at = std::upper_bound(chunks_.begin(), chunks_.end(), p,
                               [](const char* q, const Chunk& k) { return q < k.begin; });
    --at;
    std::size_t i = std::size_t(p - at->begin) / slot_;
    if (live)
      at->live[i / 64] |= std::uint64_t(1) << (i % 64);
    else
      at->live[i / 64] &= ~(std::uint64_t(1) << (i % 64));
  }

  // Bytes per slot: the Node header plus the rounded node data.
  std::size_t slot_;
  std::vector<Chunk> chunks_;  // sorted by address
  // Released and spare slots, used as a stack by Allocate.
  std::vector<Node*> free_;
  // Slots handed out and not yet released or reset.
  std::size_t live_ = 0;
};

// The root is a sentinel outside the pool: always initialised, expanded and with children, so
// walks and expansion checks treat it as an open parent, while IsValidNode never accepts it.
NodeTree::NodeTree() { root_.States = vsInitialized | vsExpanded | vsHasChildren; }

NodeTree::~NodeTree() {
  // Handlers may point into a view that is half destroyed by now; the
  // nodes go without OnFreeNode, but typed data is still destroyed.
  OnFreeNode = nullptr;
  // With host_ cleared too, the Clear below reaches no view through StructureDirty or NotifyNode.
  OnStateChange = nullptr;
  host_ = nullptr;
  Clear();
}

// ---- Node data ----

bool NodeTree::ApplyDataType(int size, void (*construct)(void*), void (*destroy)(void*)) {
  // The slot size and constructors are built into the pool, so the type may only change while no
  // node is live or waiting for release; resetting pool_ makes the next NewNodes build a pool of
  // the new size.
  if (size < 0 || liveCount_ > 0 || !deleted_.empty()) return false;
  dataSize_ = size;
  construct_ = construct;
  destroy_ = destroy;
  pool_.reset();
  return true;
}

// A plain byte size with no constructor or destructor: the data starts zeroed, like the rest of
// the slot.
bool NodeTree::SetNodeDataSize(int size) { return ApplyDataType(size, nullptr, nullptr); }

// ---- Structure ----

Node* NodeTree::NewNodes(Node* parent, std::uint32_t count) {
  // A count of 0 allocates nothing and returns null.
  if (count == 0) return nullptr;
  if (!pool_) {
    // A negative dataSize_ means no size was set; OnGetNodeDataSize is asked once, and a negative
    // answer counts as 0.
    if (dataSize_ < 0) {
      int size = 0;
      if (OnGetNodeDataSize) {
        CallScope scope(*this);
        OnGetNodeDataSize(size);
      }
      dataSize_ = std::max(0, size);
    }
    // Rounds the data up to a multiple of 16: 20 bytes take 32, 0 take 0. The data sits right
    // after the Node in its slot, which PrefetchNode relies on.
    std::size_t data = (std::size_t(dataSize_) + 15) / 16 * 16;
    pool_ = std::make_unique<Pool>(sizeof(Node) + data);
  }
  std::vector<Node*> fresh;
  pool_->Allocate(count, fresh);
  // A null Children means no children; the vector exists only while there is at least one.
  if (parent->Children == nullptr) parent->Children = new std::vector<Node*>();
  std::vector<Node*>& kids = *parent->Children;
  kids.reserve(kids.size() + count);
  for (Node* n : fresh) {
    n->Parent = parent;
    // New nodes always go after the existing children, so each Index is its position at the time
    // of appending.
    n->Index = std::uint32_t(kids.size());
    kids.push_back(n);
    // The data constructor runs on zeroed memory after the node is linked to its parent.
    if (construct_) construct_(GetNodeData(n));
  }
  liveCount_ += count;
  // membership_ moves on every add, delete or reorder; sorts compare it to spot structure changes
  // made by their handlers.
  ++membership_;
  // The root's fixed states are left alone.
  if (parent != &root_) parent->States |= vsHasChildren;
  // Only children of the root or of an expanded, shown parent change the visible rows; under a
  // collapsed or hidden parent only Touch is called and the host is not told.
  if (parent == &root_ || (IsEffectivelyVisible(parent) && (parent->States & vsExpanded)))
    StructureDirty();
  else
    Touch();
  // Returns the first new node; the others follow it directly among the parent's children.
  return fresh.front();
}

bool NodeTree::SetRootNodeCount(long long count) {
  // Counts beyond the int range are refused without a change.
  if (count < 0 || count > 0x7FFFFFFF) return false;
  std::uint32_t have = root_.ChildCount();
  if (std::uint32_t(count) > have) {
    NewNodes(&root_, std::uint32_t(count) - have);
    return true;
  }
  if (std::uint32_t(count) == have) return true;
  // Shrinking to 0 goes through Clear, which also drops focus, hot node, anchor and the selection
  // count.
  if (count == 0) {
    Clear();
    return true;
  }
  CallScope scope(*this);
  std::vector<Node*>& kids = *root_.Children;
  // The cut-off nodes are copied out before the resize, since Bury needs their pointers after the
  // vector no longer holds them.
  std::vector<Node*> tail(kids.begin() + count, kids.end());
  kids.resize(std::size_t(count));
  Bury(tail.data(), tail.size());
  StructureDirty();
  return true;
}

void NodeTree::Clear() {
  CallScope scope(*this);
  // The children list is detached before Bury, so handlers called while freeing see an already
  // empty tree.
  std::vector<Node*>* kids = root_.Children;
  root_.Children = nullptr;
  focused_ = hot_ = anchor_ = nullptr;
  if (kids != nullptr) {
    Bury(kids->data(), kids->size());
    delete kids;
  }
  // Bury already lowered the count per selected node; setting 0 keeps it exact whatever the
  // handlers did meanwhile.
  selectedCount_ = 0;
  StructureDirty();
}

Node* NodeTree::AddChild(Node* parent) {
  // A null parent stands for the root, so AddChild(nullptr) adds a top-level node.
  if (parent == nullptr) parent = &root_;
  if (parent != &root_ && !Alive(parent)) return nullptr;
  return NewNodes(parent, 1);
}

void NodeTree::SetChildCount(Node* node, std::uint32_t count) {
  if (node == nullptr) {
    // A null node sets the number of top-level nodes.
    SetRootNodeCount(count);
    return;
  }
  if (!Alive(node)) return;
  CallScope scope(*this);
  std::uint32_t have = node->ChildCount();
  if (count > have) {
    NewNodes(node, count - have);
  } else if (count < have) {
    while (Alive(node) && node->ChildCount() > count) DeleteNode(node->Children->back());
  }
}

void NodeTree::Unlink(Node* node) {
  Node* parent = node->Parent;
  std::vector<Node*>& kids = *parent->Children;
  // Later siblings shift down one place, so their Index values are renumbered to match.
  kids.erase(kids.begin() + node->Index);
  for (std::size_t i = node->Index; i < kids.size(); ++i) kids[i]->Index = std::uint32_t(i);
  // An emptied list is freed to keep the rule that Children is null exactly when there are none.
  if (kids.empty()) {
    delete parent->Children;
    parent->Children = nullptr;
  }
}

// Marks the whole subtree deleted first, so no handler called below can
// reach into it, then gives every initialised node its OnFreeNode, children
// before parents.
void NodeTree::Bury(Node* top) { Bury(&top, 1); }

// The index loop walks a vector that grows while it is walked, collecting the subtree breadth
// first; a range-for would be invalidated by the push_back.
void NodeTree::Bury(Node* const* tops, std::size_t count) {
  std::vector<Node*> order(tops, tops + count);
  for (std::size_t i = 0; i < order.size(); ++i) {
    Node* n = order[i];
    n->States |= vsDeleted;
    if (n->Children)
      for (Node* c : *n->Children) order.push_back(c);
    // References held by the tree to buried nodes are dropped before any handler runs, so none is
    // reported or focused later.
    if (focused_ == n) focused_ = nullptr;
    if (hot_ == n) hot_ = nullptr;
    if (anchor_ == n) anchor_ = nullptr;
    if (changeNode_ == n) changeNode_ = nullptr;
    if (n->States & vsSelected) --selectedCount_;
  }
  // liveCount_ falls by the whole subtree's size, not just the tops passed in.
  liveCount_ -= order.size();
  ++membership_;
  Touch();
  // Walking the breadth-first order backwards frees every child before its parent.
  for (std::size_t i = order.size(); i-- > 0;) {
    Node* n = order[i];
    // Only initialised nodes get OnFreeNode: the view never saw the others.
    if ((n->States & vsInitialized) && OnFreeNode) OnFreeNode(n);
    // The slot stays allocated and owned until ReleaseDeleted, so the pointer remains testable
    // with Alive meanwhile.
    deleted_.push_back(n);
  }
}

void NodeTree::ReleaseDeleted() {
  // Destructors of node data may call back into the tree (a view closing
  // something); keep the list stable while walking it.
  ++callDepth_;
  // Each pass swaps out the pending list; nodes deleted by data destructors collect in a fresh
  // deleted_ and are handled on the next pass.
  while (!deleted_.empty()) {
    std::vector<Node*> batch;
    batch.swap(deleted_);
    for (Node* n : batch) {
      // Data destructors run here, after all OnFreeNode calls for the batch.
      if (destroy_) destroy_(GetNodeData(n));
      delete n->Children;
      n->Children = nullptr;
    }
    // An emptied tree gives its whole pool back at once.
    if (liveCount_ == 0 && deleted_.empty())
      pool_->Reset();
    else
      for (Node* n : batch) pool_->Release(n);
  }
  --callDepth_;
}

// A deleted node is unlinked before it is buried, so handlers fired by Bury already see its parent
// without it.
void NodeTree::DeleteNode(Node* node) {
  if (!Alive(node)) return;
  CallScope scope(*this);
  Node* parent = node->Parent;
  Unlink(node);
  // A parent left with no children loses its button and expanded state, and is repainted.
  if (parent != &root_ && parent->ChildCount() == 0) {
    parent->States &= ~(vsHasChildren | vsExpanded);
    NotifyNode(parent);
  }
  Bury(node);
  StructureDirty();
}

// A null node clears the whole tree.
void NodeTree::DeleteChildren(Node* node, bool resetHasChildren) {
  if (node == nullptr) {
    Clear();
    return;
  }
  if (!Alive(node)) return;
  CallScope scope(*this);
  std::vector<Node*>* kids = node->Children;
  node->Children = nullptr;
  if (kids != nullptr) {
    Bury(kids->data(), kids->size());
    delete kids;
  }
  // Without resetHasChildren the node keeps vsHasChildren, so InitChildren will ask OnInitChildren
  // for new children the next time it is expanded or walked into.
  if (resetHasChildren) node->States &= ~(vsHasChildren | vsExpanded);
  NotifyNode(node);
  StructureDirty();
}

// With recursive, initialises the whole subtree, asking each node for its children through
// InitChildren.
void NodeTree::ValidateNode(Node* node, bool recursive) {
  if (!Alive(node)) return;
  CallScope scope(*this);
  InitNode(node);
  if (!recursive || !Alive(node)) return;
  InitChildren(node);
  if (!Alive(node) || node->Children == nullptr) return;
  // The children are copied because initialising one child may add or delete its siblings.
  std::vector<Node*> kids = *node->Children;
  for (Node* c : kids) ValidateNode(c, true);
}

std::uint32_t NodeTree::ChildCount(Node* node) {
  // For the root, the count comes without initialising anything.
  if (node == nullptr) return root_.ChildCount();
  if (!Alive(node)) return 0;
  CallScope scope(*this);
  // Initialises the node and its children first, so the count includes children supplied by
  // OnInitChildren.
  InitNode(node);
  if (Alive(node)) InitChildren(node);
  return Alive(node) ? node->ChildCount() : 0;
}

void NodeTree::SetHasChildren(Node* node, bool value) {
  if (!Alive(node)) return;
  if (value) {
    node->States |= vsHasChildren;
  } else {
    // Clearing the flag also deletes any existing children and collapses the node.
    if (node->ChildCount() > 0) DeleteChildren(node, true);
    node->States &= ~(vsHasChildren | vsExpanded);
  }
  NotifyNode(node);
}

bool NodeTree::IsValidNode(const Node* node) const {
  // Owns is checked before the states are read, so a pointer into freed or foreign memory is never
  // dereferenced.
  if (node == nullptr || node == &root_ || !pool_ || !pool_->Owns(node)) return false;
  // A buried node is still owned until released; the vsDeleted flag rejects it meanwhile.
  return (node->States & vsDeleted) == 0;
}

bool NodeTree::Alive(const Node* node) const { return IsValidNode(node); }

int NodeTree::GetNodeLevel(const Node* node) const {
  if (!Alive(node)) return -1;
  int level = 0;
  // Top-level nodes are level 0, their children level 1, and so on.
  for (const Node* p = node->Parent; p != &root_; p = p->Parent) ++level;
  return level;
}

void NodeTree::InitNode(Node* node) {
  if (node == nullptr || node == &root_) return;
  if (node->States & (vsInitialized | vsDeleted)) return;
  // Marked first: a handler that touches the node again (paints it, asks
  // for its text, focuses it) must not start a second initialisation.
  node->States |= vsInitialized | vsInitializing;
  // The handler starts from ivsHasChildren when the node is flagged or already has children, and
  // may add or clear flags.
  InitStates states =
      (node->States & vsHasChildren) || node->ChildCount() > 0 ? InitStates(ivsHasChildren) : 0u;
  if (OnInitNode) {
    CallScope scope(*this);
    // Top-level nodes are reported with a null parent, never the root sentinel.
    OnInitNode(node->Parent == &root_ ? nullptr : node->Parent, node, states);
    if (!Alive(node)) return;
  }
  node->States &= ~vsInitializing;
  if (states & ivsHasChildren) node->States |= vsHasChildren;
  if (states & ivsDisabled) node->States |= vsDisabled;
  // Flags are applied in this order, so a node both hidden and selected is hidden first; selection
  // and expansion re-check Alive because their handlers run here.
  if (states & ivsHidden) SetVisible(node, false);
  if ((states & ivsSelected) && Alive(node)) SetSelected(node, true);
  if ((states & ivsExpanded) && Alive(node)) SetExpanded(node, true);
}

void NodeTree::InitChildren(Node* node) {
  if (!Alive(node)) return;
  InitNode(node);
  // Children are asked for only once: for a node flagged as having children that has none yet.
  if (!Alive(node) || !(node->States & vsHasChildren) || node->ChildCount() > 0) return;
  std::uint32_t count = 0;
  if (OnInitChildren) {
    CallScope scope(*this);
    OnInitChildren(node, count);
    if (!Alive(node)) return;
  }
  // The returned count is used only when the handler did not add children itself.
  if (node->ChildCount() == 0 && count > 0) NewNodes(node, count);
  // A node that ends with no children loses its button and expanded state, and is repainted.
  if (node->ChildCount() == 0) {
    node->States &= ~(vsHasChildren | vsExpanded);
    NotifyNode(node);
  }
}

void NodeTree::StructureDirty() {
  // The row table is rebuilt on next use; inside an update bracket the host is told only at
  // EndUpdate.
  rowsValid_ = false;
  Touch();
  if (updateCount_ > 0)
    dirtyInUpdate_ = true;
  else if (host_)
    host_->StructureChanged();
}

// A null node is passed on unchanged, as happens when focus or hot tracking moves from or to
// nothing.
void NodeTree::NotifyNode(Node* node) {
  if (updateCount_ > 0) {
    dirtyInUpdate_ = true;
    return;
  }
  if (host_) host_->NodeInvalidated(node);
}

// ---- States ----

bool NodeTree::SetExpanded(Node* node, bool value) {
  if (!Alive(node)) return false;
  CallScope scope(*this);
  InitNode(node);
  if (!Alive(node)) return false;
  if (value) {
    // Expanding an expanded node succeeds without any handler call.
    if (node->States & vsExpanded) return true;
    // A node with neither the flag nor children cannot expand and gets no OnExpanding.
    if (!(node->States & vsHasChildren) && node->ChildCount() == 0) return false;
    bool allowed = true;
    if (OnExpanding) OnExpanding(node, allowed);
    if (!Alive(node) || !allowed) return false;
    // tsExpanding is entered around the child initialisation and the ChildrenExpanding hook, and
    // left before the outcome is known.
    DoStateChange(tsExpanding);
    InitChildren(node);
    if (Alive(node) && node->ChildCount() > 0) ChildrenExpanding(node);
    DoStateChange(0, tsExpanding);
    // Fails when the node died or got no children, even after OnExpanding allowed it.
    if (!Alive(node) || node->ChildCount() == 0) return false;
    node->States |= vsExpanded | vsHasChildren;
    StructureDirty();
    // The host's NodeExpanded runs before the view's OnExpanded.
    NodeExpanded(node);
    if (!Alive(node)) return false;
    if (OnExpanded) OnExpanded(node);
  } else {
    // Collapsing a collapsed node succeeds without any handler call.
    if (!(node->States & vsExpanded)) return true;
    bool allowed = true;
    if (OnCollapsing) OnCollapsing(node, allowed);
    if (!Alive(node) || !allowed) return false;
    DoStateChange(tsCollapsing);
    // The children stay allocated; collapsing only hides their rows.
    node->States &= ~vsExpanded;
    StructureDirty();
    DoStateChange(0, tsCollapsing);
    if (OnCollapsed) OnCollapsed(node);
  }
  return true;
}

void NodeTree::FullExpand(Node* node) {
  CallScope scope(*this);
  std::vector<Node*> todo;
  if (node == nullptr) {
    // Starts from the top-level nodes, initialising the first through GetFirstChild.
    for (Node* n = GetFirstChild(nullptr); n; n = GetNextSibling(n)) todo.push_back(n);
  } else {
    todo.push_back(node);
  }
  while (!todo.empty()) {
    Node* n = todo.back();
    todo.pop_back();
    // Depth first from a stack; the children of a node that could not be expanded are skipped.
    if (!Alive(n) || !SetExpanded(n, true) || !n->Children) continue;
    for (Node* c : *n->Children) todo.push_back(c);
  }
}

void NodeTree::FullCollapse(Node* node) {
  CallScope scope(*this);
  std::vector<Node*> todo;
  if (node == nullptr) {
    // Takes the top-level list as it is, without initialising any node.
    if (root_.Children) todo = *root_.Children;
  } else {
    todo.push_back(node);
  }
  while (!todo.empty()) {
    Node* n = todo.back();
    todo.pop_back();
    if (!Alive(n)) continue;
    if (n->Children)
      for (Node* c : *n->Children) todo.push_back(c);
    // The node is collapsed before its descendants, which were pushed above and are popped
    // afterwards; nested expanded nodes are collapsed too.
    SetExpanded(n, false);
  }
}

void NodeTree::SetVisible(Node* node, bool value) {
  if (!Alive(node)) return;
  bool hidden = (node->States & vsHidden) != 0;
  // No change, no notification.
  if (hidden == !value) return;
  if (value)
    node->States &= ~vsHidden;
  else
    node->States |= vsHidden;
  // Reported as a structure change even under a collapsed parent.
  StructureDirty();
}

bool NodeTree::IsEffectivelyVisible(Node* node) const {
  if (node == &root_) return true;
  if (!Alive(node) || (node->States & vsHidden)) return false;
  // A node shows only when it is not hidden and every ancestor up to the root is expanded and not
  // hidden.
  for (Node* p = node->Parent; p != &root_; p = p->Parent)
    if (!(p->States & vsExpanded) || (p->States & vsHidden)) return false;
  return true;
}

void NodeTree::SetDisabled(Node* node, bool value) { SetStateFlag(node, vsDisabled, value); }

void NodeTree::SetCutOrCopy(Node* node, bool value) { SetStateFlag(node, vsCutOrCopy, value); }

void NodeTree::SetStateFlag(Node* node, std::uint32_t flag, bool value) {
  if (!Alive(node)) return;
  if (value)
    node->States |= flag;
  else
    node->States &= ~flag;
  NotifyNode(node);
}

// ---- Selection and focus ----

bool NodeTree::ChangeSelection(Node* node, bool select) {
  // Returns false when nothing changes, so callers can flip states blindly without counting twice.
  if (!Alive(node) || Selected(node) == select) return false;
  if (select) {
    node->States |= vsSelected;
    ++selectedCount_;
  } else {
    node->States &= ~vsSelected;
    --selectedCount_;
  }
  NotifyNode(node);
  // Every actual flip schedules a delayed change report, before the add or remove handlers run.
  ScheduleChange(node);
  CallScope scope(*this);
  if (select && OnAddToSelection) OnAddToSelection(node);
  if (!select && OnRemoveFromSelection) OnRemoveFromSelection(node);
  return true;
}

void NodeTree::ScheduleChange(Node* node) {
  ++changeCount_;
  // The node is remembered only while exactly one flip is pending. Example: selecting A gives
  // count 1 and node A; deselecting B next gives count 2, and OnChange later gets null.
  changeNode_ = changeCount_ == 1 ? node : nullptr;
  // No delay still goes through the timer: the report comes once the
  // gesture's own events are over, never from inside them.
  if (host_) host_->StartChangeTimer(std::max(0, ChangeDelay));
  if (changePending_) return;
  changePending_ = true;
  DoStateChange(tsChangePending);
}

void NodeTree::FlushChange() {
  if (!changePending_) return;
  // A remembered node deleted since is reported as null.
  Node* node = Alive(changeNode_) ? changeNode_ : nullptr;
  changePending_ = false;
  changeNode_ = nullptr;
  changeCount_ = 0;
  CallScope scope(*this);
  DoStateChange(0, tsChangePending);
  if (OnChange) OnChange(node);
}

void NodeTree::DoStateChange(TreeStateSet enter, TreeStateSet leave) {
  // A flag in both sets counts as entered. Example: with tsUpdating set, enter 0 and leave
  // tsUpdating gives left tsUpdating and entered 0.
  TreeStateSet entered = enter & ~treeStates_;
  TreeStateSet left = leave & ~enter & treeStates_;
  // The handler is told only about flags that actually changed.
  if (entered == 0 && left == 0) return;
  treeStates_ = (treeStates_ | entered) & ~left;
  if (OnStateChange) {
    CallScope scope(*this);
    OnStateChange(entered, left);
  }
}

void NodeTree::SetSelected(Node* node, bool value) {
  if (!Alive(node)) return;
  CallScope scope(*this);
  // In single selection, selecting a node first deselects all others.
  if (value && !multiSelect_ && selectedCount_ > 0) {
    for (Node* n = GetFirstSelected(); n;) {
      // The next selected node is found before n changes, since handlers may delete n; a dead next
      // ends the loop.
      Node* next = GetNextSelected(n);
      if (n != node) ChangeSelection(n, false);
      n = Alive(next) ? next : nullptr;
    }
  }
  ChangeSelection(node, value);
}

void NodeTree::ClearSelection() {
  if (selectedCount_ == 0) return;
  CallScope scope(*this);
  std::vector<Node*> sel;
  // The selected nodes are listed first, because the remove handlers may change the selection or
  // the tree.
  for (Node* n = GetFirstSelected(); n; n = GetNextSelected(n)) sel.push_back(n);
  for (Node* n : sel) ChangeSelection(n, false);
}

void NodeTree::SelectAll() {
  // Does nothing in single selection. Selects every node on a visible row, disabled ones included,
  // none under collapsed parents.
  if (!multiSelect_) return;
  CallScope scope(*this);
  std::vector<Node*> all;
  for (Node* n = GetFirstVisibleNoInit(); n; n = GetNextVisibleNoInit(n)) all.push_back(n);
  for (Node* n : all) ChangeSelection(n, true);
}

void NodeTree::SetMultiSelect(bool value) {
  multiSelect_ = value;
  if (!value && selectedCount_ > 1) {
    // When multiple selection ends, the focused node stays selected if it is, else the first
    // selected in tree order.
    Node* keep = Selected(focused_) ? focused_ : GetFirstSelected();
    CallScope scope(*this);
    std::vector<Node*> sel;
    for (Node* n = GetFirstSelected(); n; n = GetNextSelected(n))
      if (n != keep) sel.push_back(n);
    for (Node* n : sel) ChangeSelection(n, false);
  }
}

bool NodeTree::SetFocusedNode(Node* node) { return SetFocusedNodeAndColumn(node, focusedColumn_); }

bool NodeTree::SetFocusedColumn(int column) { return SetFocusedNodeAndColumn(focused_, column); }

bool NodeTree::SetFocusedNodeAndColumn(Node* node, int column) {
  // A null node clears focus; a dead one is refused.
  if (node != nullptr && !Alive(node)) return false;
  if (node == focused_ && column == focusedColumn_) return true;
  CallScope scope(*this);
  if (node) InitNode(node);
  if (node && !Alive(node)) return false;
  bool allowed = true;
  // OnFocusChanging can veto the move; the node is re-checked afterwards in case the handler
  // deleted it.
  if (OnFocusChanging) OnFocusChanging(focused_, node, focusedColumn_, column, allowed);
  if (!allowed || (node != nullptr && !Alive(node))) return false;
  Node* old = focused_;
  focused_ = node;
  focusedColumn_ = column;
  // The first focused node becomes the range anchor when none is set.
  if (node && !anchor_) anchor_ = node;
  NotifyNode(old);
  NotifyNode(node);
  if (OnFocusChanged) OnFocusChanged(node, column);
  return true;
}

void NodeTree::SelectRange(Node* from, Node* to, bool keepOthers) {
  // Works by visible rows. If from is not shown, the range is just to; if to is not shown, nothing
  // changes. Example: rows 7 and 3 select rows 3 to 7.
  long long a = RowOf(from), b = RowOf(to);
  if (a < 0) a = b;
  if (b < 0) return;
  if (a > b) std::swap(a, b);
  std::vector<Node*> range;
  range.reserve(std::size_t(b - a + 1));
  // The nodes are collected before any handler runs, since handlers may reshape the rows.
  for (long long r = a; r <= b; ++r) range.push_back(NodeAtRow(r));
  std::uint64_t gen = generation_;
  if (!keepOthers && selectedCount_ > 0) {
    std::vector<Node*> drop;
    for (Node* n = GetFirstSelected(); n; n = GetNextSelected(n)) {
      long long r = RowOf(n);
      // Selected nodes outside the range are dropped, including those under collapsed parents,
      // whose row is -1.
      if (r < a || r > b) drop.push_back(n);
    }
    for (Node* n : drop) ChangeSelection(n, false);
  }
  for (Node* n : range) {
    // Nodes are re-checked only after the tree's generation has moved.
    if (generation_ != gen && !Alive(n)) continue;
    // Disabled nodes in the range are skipped.
    if (!(n->States & vsDisabled)) ChangeSelection(n, true);
  }
}

bool NodeTree::FocusByUser(Node* node, int column, SelectMode mode) {
  if (!Alive(node)) return false;
  CallScope scope(*this);
  InitNode(node);
  if (!Alive(node) || (node->States & vsDisabled)) return false;
  // In single selection every mode except Keep acts as Replace.
  if (!multiSelect_ && mode != SelectMode::Keep) mode = SelectMode::Replace;
  Node* old = focused_;
  int oldColumn = focusedColumn_;
  // Focus handlers run only when the node or column changes; reselecting the focused node calls
  // none.
  bool moves = node != old || column != oldColumn;
  if (moves) {
    bool allowed = true;
    if (OnFocusChanging) OnFocusChanging(old, node, oldColumn, column, allowed);
    if (!allowed || !Alive(node)) return false;
  }
  // The anchor falls back to the old focus, then to the node itself, so the first Range click
  // selects a single row.
  Node* anchor = Alive(anchor_) ? anchor_ : (Alive(old) ? old : node);
  switch (mode) {
    case SelectMode::Replace: {
      std::vector<Node*> drop;
      for (Node* n = GetFirstSelected(); n; n = GetNextSelected(n))
        if (n != node) drop.push_back(n);
      for (Node* n : drop) ChangeSelection(n, false);
      ChangeSelection(node, true);
      anchor_ = node;
      break;
    }
    case SelectMode::Toggle:
      ChangeSelection(node, !Selected(node));
      anchor_ = node;
      break;
    case SelectMode::Range:
    case SelectMode::RangeAdd:
      SelectRange(anchor, node, mode == SelectMode::RangeAdd);
      // A range keeps its anchor, so the next shift click extends from the same place.
      anchor_ = Alive(anchor) ? anchor : node;
      break;
    case SelectMode::Keep:
      break;
  }
  if (!Alive(node)) return false;
  // Focus moves only after the selection is settled, so OnFocusChanged sees the final selection.
  if (moves) {
    Node* prev = focused_;
    focused_ = node;
    focusedColumn_ = column;
    NotifyNode(prev);
    NotifyNode(node);
    if (OnFocusChanged) OnFocusChanged(node, column);
  }
  return true;
}

void NodeTree::SetHotNode(Node* node) {
  // A dead node counts as none.
  if (node != nullptr && !Alive(node)) node = nullptr;
  if (node == hot_) return;
  Node* old = hot_;
  hot_ = node;
  NotifyNode(old);
  NotifyNode(node);
  CallScope scope(*this);
  if (OnHotChange) OnHotChange(old, node);
}

// ---- Update bracket ----

void NodeTree::BeginUpdate() {
  ++updateCount_;
  CallScope scope(*this);
  // Only the outermost BeginUpdate enters tsUpdating and reports usBegin; nested ones report
  // usUpdate.
  if (updateCount_ == 1) DoStateChange(tsUpdating);
  if (OnUpdating) OnUpdating(updateCount_ == 1 ? usBegin : usUpdate);
}

void NodeTree::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate does nothing.
  if (updateCount_ == 0) return;
  --updateCount_;
  CallScope scope(*this);
  if (updateCount_ > 0) {
    if (OnUpdating) OnUpdating(usUpdate);
    return;
  }
  DoStateChange(0, tsUpdating);
  // Changes held back during the bracket are sent once: a structure change and an invalidation
  // with null.
  bool dirty = dirtyInUpdate_;
  dirtyInUpdate_ = false;
  if (dirty && host_) {
    host_->StructureChanged();
    host_->NodeInvalidated(nullptr);
  }
  if (OnUpdating) OnUpdating(usEnd);
}

// ---- Walks ----

Node* NodeTree::NextNoInit(const Node* node, bool visibleOnly) const {
  // Pre-order successor without initialising anything or calling handlers. With visibleOnly it
  // descends only into expanded nodes and skips hidden ones.
  if (!Alive(node)) return nullptr;
  bool descend = node->Children != nullptr && (!visibleOnly || (node->States & vsExpanded));
  if (descend) {
    for (Node* c : *node->Children)
      if (!visibleOnly || !(c->States & vsHidden)) return c;
  }
  // Climbs toward the root, taking the first later sibling at each level.
  for (const Node* n = node; n != &root_; n = n->Parent) {
    const std::vector<Node*>& sib = *n->Parent->Children;
    for (std::size_t i = n->Index + 1; i < sib.size(); ++i)
      if (!visibleOnly || !(sib[i]->States & vsHidden)) return sib[i];
  }
  return nullptr;
}

Node* NodeTree::PreviousNoInit(const Node* node, bool visibleOnly) const {
  // Pre-order predecessor: the deepest last shown descendant of the previous sibling, else the
  // parent; null before the first top-level node.
  if (!Alive(node)) return nullptr;
  const std::vector<Node*>& sib = *node->Parent->Children;
  for (std::size_t i = node->Index; i-- > 0;) {
    Node* s = sib[i];
    if (visibleOnly && (s->States & vsHidden)) continue;
    // The last shown descendant of the sibling.
    for (;;) {
      bool descend = s->Children != nullptr && (!visibleOnly || (s->States & vsExpanded));
      Node* last = nullptr;
      if (descend)
        for (std::size_t k = s->Children->size(); k-- > 0;)
          if (!visibleOnly || !((*s->Children)[k]->States & vsHidden)) {
            last = (*s->Children)[k];
            break;
          }
      if (last == nullptr) return s;
      s = last;
    }
  }
  return node->Parent == &root_ ? nullptr : node->Parent;
}

Node* NodeTree::GetFirstNoInit() const {
  // The non-null Children rule makes front() safe here.
  return root_.Children ? root_.Children->front() : nullptr;
}
Node* NodeTree::GetNextNoInit(Node* node) const { return NextNoInit(node, false); }
Node* NodeTree::GetPreviousNoInit(Node* node) const { return PreviousNoInit(node, false); }
Node* NodeTree::GetLastNoInit() const {
  Node* n = root_.Children ? root_.Children->back() : nullptr;
  while (n && n->Children) n = n->Children->back();
  return n;
}

Node* NodeTree::GetFirstVisibleNoInit() {
  if (!root_.Children) return nullptr;
  for (Node* c : *root_.Children)
    if (!(c->States & vsHidden)) return c;
  return nullptr;
}
Node* NodeTree::GetNextVisibleNoInit(Node* node) { return NextNoInit(node, true); }
Node* NodeTree::GetPreviousVisibleNoInit(Node* node) { return PreviousNoInit(node, true); }
Node* NodeTree::GetLastVisibleNoInit() {
  // Taken from the row table, which already knows the last visible row.
  std::uint32_t rows = VisibleRowCount();
  return rows ? NodeAtRow(rows - 1) : nullptr;
}

Node* NodeTree::GetFirst() {
  Node* n = GetFirstNoInit();
  CallScope scope(*this);
  // A node that the handler deletes while initialising gives null.
  InitNode(n);
  return Alive(n) ? n : nullptr;
}

Node* NodeTree::GetNext(Node* node) {
  if (!Alive(node)) return nullptr;
  CallScope scope(*this);
  InitNode(node);
  // The node's children are initialised first, so its successor is its first child when it has
  // any.
  InitChildren(node);
  if (!Alive(node)) return nullptr;
  Node* n = NextNoInit(node, false);
  InitNode(n);
  return Alive(n) ? n : nullptr;
}

Node* NodeTree::LastDescendant(Node* node, bool visibleOnly, bool init) {
  for (;;) {
    if (init) {
      InitNode(node);
      // In visible mode children are not initialised, since a collapsed node's children show no
      // rows.
      if (!visibleOnly) InitChildren(node);
      if (!Alive(node)) return nullptr;
    }
    // Stops at a node without children or, in visible mode, at a collapsed one.
    if (!node->Children || (visibleOnly && !(node->States & vsExpanded))) return node;
    Node* last = nullptr;
    for (std::size_t k = node->Children->size(); k-- > 0;)
      if (!visibleOnly || !((*node->Children)[k]->States & vsHidden)) {
        last = (*node->Children)[k];
        break;
      }
    if (!last) return node;
    node = last;
  }
}

Node* NodeTree::GetPrevious(Node* node) {
  if (!Alive(node)) return nullptr;
  CallScope scope(*this);
  if (node->Index > 0) {
    Node* s = (*node->Parent->Children)[node->Index - 1];
    // The previous sibling's last descendant is reached with initialisation all the way down.
    return LastDescendant(s, false, true);
  }
  return node->Parent == &root_ ? nullptr : node->Parent;
}

Node* NodeTree::GetLast(Node* node) {
  CallScope scope(*this);
  if (node == nullptr) {
    if (!root_.Children) return nullptr;
    node = root_.Children->back();
  } else if (!Alive(node)) {
    return nullptr;
  }
  return LastDescendant(node, false, true);
}

Node* NodeTree::GetFirstVisible() {
  CallScope scope(*this);
  Node* n = GetFirstVisibleNoInit();
  while (n) {
    // Initialising may hide the node through ivsHidden, so its flag is checked afterwards; if the
    // handler deleted it, the walk restarts from the top.
    InitNode(n);
    if (Alive(n) && !(n->States & vsHidden)) return n;
    n = Alive(n) ? NextNoInit(n, true) : GetFirstVisibleNoInit();
  }
  return nullptr;
}

Node* NodeTree::GetNextVisible(Node* node) {
  if (!Alive(node)) return nullptr;
  CallScope scope(*this);
  InitNode(node);
  // The node is initialised first, since that may expand it and so change its successor.
  Node* n = Alive(node) ? NextNoInit(node, true) : nullptr;
  while (n) {
    InitNode(n);
    if (!Alive(n)) return nullptr;
    if (!(n->States & vsHidden)) return n;
    n = NextNoInit(n, true);
  }
  return nullptr;
}

Node* NodeTree::GetPreviousVisible(Node* node) {
  if (!Alive(node)) return nullptr;
  CallScope scope(*this);
  Node* n = PreviousNoInit(node, true);
  while (n) {
    // Each candidate is initialised and skipped if its handler hid it; a deleted candidate ends
    // the walk.
    InitNode(n);
    if (!Alive(n)) return nullptr;
    if (!(n->States & vsHidden)) return n;
    n = PreviousNoInit(n, true);
  }
  return nullptr;
}

Node* NodeTree::GetLastVisible() {
  CallScope scope(*this);
  // Starts from the last visible row and steps back past nodes their initialisation hid.
  Node* n = GetLastVisibleNoInit();
  while (n) {
    InitNode(n);
    if (!Alive(n)) return nullptr;
    if (!(n->States & vsHidden)) return n;
    n = PreviousNoInit(n, true);
  }
  return nullptr;
}

Node* NodeTree::GetFirstSelected() const {
  // With none selected the walk is skipped; otherwise every node is visited in tree order,
  // collapsed and hidden ones included.
  if (selectedCount_ == 0) return nullptr;
  for (Node* n = GetFirstNoInit(); n; n = NextNoInit(n, false))
    if (n->States & vsSelected) return n;
  return nullptr;
}

Node* NodeTree::GetNextSelected(Node* node) const {
  // Keeps walking in tree order after the given node, through collapsed and hidden nodes too.
  if (selectedCount_ == 0 || !Alive(node)) return nullptr;
  for (Node* n = NextNoInit(node, false); n; n = NextNoInit(n, false))
    if (n->States & vsSelected) return n;
  return nullptr;
}

Node* NodeTree::GetFirstChild(Node* node) { return EdgeChild(node, false); }

Node* NodeTree::GetLastChild(Node* node) { return EdgeChild(node, true); }

Node* NodeTree::EdgeChild(Node* node, bool last) {
  if (node == nullptr) node = &root_;
  if (node != &root_) {
    // The parent's children are initialised first, so a node flagged as having children gets them
    // from OnInitChildren.
    if (!Alive(node)) return nullptr;
    CallScope scope(*this);
    InitChildren(node);
    if (!Alive(node)) return nullptr;
  }
  if (!node->Children) return nullptr;
  Node* c = last ? node->Children->back() : node->Children->front();
  CallScope scope(*this);
  // Only the returned child is initialised, not its siblings.
  InitNode(c);
  return Alive(c) ? c : nullptr;
}

Node* NodeTree::GetNextSibling(Node* node) const {
  if (!Alive(node)) return nullptr;
  const std::vector<Node*>& sib = *node->Parent->Children;
  // Sibling steps read the parent's list directly and initialise nothing.
  return node->Index + 1 < sib.size() ? sib[node->Index + 1] : nullptr;
}

Node* NodeTree::GetPreviousSibling(Node* node) const {
  if (!Alive(node) || node->Index == 0) return nullptr;
  return (*node->Parent->Children)[node->Index - 1];
}

// ---- Rows ----

void NodeTree::RebuildRows() {
  // The rows are flat when no top-level node is hidden or expanded with children: row r is then
  // top-level child r and no table is kept. Example: 100,000 collapsed top-level nodes need no row
  // table.
  rowsValid_ = true;
  rowsFlat_ = true;
  if (root_.Children) {
    for (Node* n : *root_.Children) {
      if ((n->States & vsHidden) || ((n->States & vsExpanded) && n->Children)) {
        rowsFlat_ = false;
        break;
      }
    }
  }
  rows_.clear();
  if (rowsFlat_) {
    rows_.shrink_to_fit();
    return;
  }
  for (Node* n = GetFirstVisibleNoInit(); n; n = NextNoInit(n, true)) {
    // Each node remembers its row, so RowOf needs no search.
    n->Row = std::uint32_t(rows_.size());
    rows_.push_back(n);
  }
}

std::uint32_t NodeTree::VisibleRowCount() {
  if (!rowsValid_) RebuildRows();
  // In flat mode the count is the number of top-level nodes.
  return rowsFlat_ ? root_.ChildCount() : std::uint32_t(rows_.size());
}

Node* NodeTree::NodeAtRow(long long row) {
  // Rows outside the range give null.
  if (row < 0 || row >= (long long)VisibleRowCount()) return nullptr;
  return rowsFlat_ ? (*root_.Children)[std::size_t(row)] : rows_[std::size_t(row)];
}

long long NodeTree::RowOf(Node* node) {
  // Nodes that do not show, and the root, give -1.
  if (!IsEffectivelyVisible(node) || node == &root_) return -1;
  if (!rowsValid_) RebuildRows();
  // In flat mode the node's Index is its row.
  return rowsFlat_ ? node->Index : node->Row;
}

// ---- Text and sorting ----

std::wstring NodeTree::GetText(Node* node, int column, TextType type) {
  // An empty string when the node is dead or no OnGetText is set.
  std::wstring text;
  if (!Alive(node)) return text;
  CallScope scope(*this);
  InitNode(node);
  if (Alive(node) && OnGetText) OnGetText(node, column, type, text);
  return text;
}

namespace {

// A merge sort that stays inside its ranges whatever the comparison says:
// the comparison may be a handler, and one that contradicts itself must
// give a strange order, never a crash. `ahead(x)` is told of the items a
// few steps before the comparisons reach them, so that the loads the
// comparison will make can overlap instead of queueing one by one.
constexpr std::size_t kPrefetchAhead = 4;

// Ranges of up to 12 are insertion sorted. Otherwise the halves are sorted, the left one copied to
// buf and merged back into a; writes never pass the right half's read position, since k equals i
// plus the right items taken. Example: 25 items split 12 and 13, the 13 splitting again into 6 and
// 7.
template <class T, class Less, class Ahead>
void MergeSort(T* a, T* buf, std::size_t n, Less& less, Ahead& ahead) {
  if (n <= 12) {
    for (std::size_t i = 0; i < n; ++i) ahead(a[i]);
    for (std::size_t i = 1; i < n; ++i) {
      T v = a[i];
      std::size_t j = i;
      while (j > 0 && less(v, a[j - 1])) {
        a[j] = a[j - 1];
        --j;
      }
      a[j] = v;
    }
    return;
  }
  std::size_t half = n / 2;
  MergeSort(a, buf, half, less, ahead);
  MergeSort(a + half, buf, n - half, less, ahead);
  // A single comparison skips the merge when the halves are already in order.
  if (!less(a[half], a[half - 1])) return;  // already in order
  std::copy(a, a + half, buf);
  std::size_t i = 0, j = half, k = 0;
  while (i < half && j < n) {
    // The items a few steps ahead in each half are prefetched while the current pair is compared.
    if (i + kPrefetchAhead < half) ahead(buf[i + kPrefetchAhead]);
    if (j + kPrefetchAhead < n) ahead(a[j + kPrefetchAhead]);
    a[k++] = less(a[j], buf[i]) ? a[j++] : buf[i++];
  }
  while (i < half) a[k++] = buf[i++];
}

// The comparison handler starts from the node and its data, which sit
// wherever the node was allocated.
inline void PrefetchNode(const Node* n) {
  // Prefetches the node header and the data that follows it in the same slot.
  __builtin_prefetch(n);
  __builtin_prefetch(reinterpret_cast<const char*>(n) + sizeof(Node));
}

// One child's key as the key sort moves it: small and contiguous, so that a
// comparison reaches out of the array only for the text.
struct KeyEntry {
  // Compared first; the text only breaks ties.
  std::int64_t number;
  const wchar_t* text;
  std::uint32_t length;
  // The child's position before sorting, used to put the nodes back in the new order.
  std::uint32_t index;  // into the children as they were
};

int CompareKeys(const KeyEntry& a, const KeyEntry& b, SortTextCompare compare) {
  // Numbers decide first; equal numbers fall back to the text, through the handler's comparison
  // when one is given, else by code units.
  if (a.number != b.number) return a.number < b.number ? -1 : 1;
  const std::wstring_view x(a.text, a.length), y(b.text, b.length);
  return compare ? compare(x, y) : x.compare(y);
}

}  // namespace

// Whether parent still has exactly the children listed (in any order). A
// sort asks this before it gives up when nodes were added, removed or
// reordered anywhere meanwhile: that may well be under another parent (a
// node expanded by its initialisation).
bool NodeTree::SameChildren(Node* parent, const std::vector<Node*>& kids) const {
  // Only membership is checked: size, liveness and parent of each listed node, not their order.
  if (parent != &root_ && !Alive(parent)) return false;
  if (!parent->Children || parent->Children->size() != kids.size()) return false;
  for (Node* n : kids)
    if (!Alive(n) || n->Parent != parent) return false;
  return true;
}

bool NodeTree::SortChildren(Node* parent, int column, SortDirection direction, bool doInit) {
  // Hiding or showing nodes moves the generation but no sibling list; only
  // membership changes can spoil the sort.
  std::uint64_t members = membership_;
  // No children or none: nothing to sort, reported as success.
  if (!parent->Children || parent->Children->empty()) return true;
  std::vector<Node*> order = *parent->Children;
  // Nodes deleted meanwhile keep their memory until the caller's scope
  // closes, so InitNode may be handed one; it does nothing then. A lone
  // child is initialised too: callers count on doInit whatever the count.
  if (doInit)
    for (Node* n : order) InitNode(n);
  // Initialisation handlers may have changed the structure; the sort gives up only when this
  // parent's children changed.
  if (membership_ != members) {
    if (!SameChildren(parent, order)) return false;
    members = membership_;
  }
  // The list is copied again after initialisation, which may have reordered it.
  if (parent->Children->size() < 2) return true;
  order = *parent->Children;
  if (OnGetSortKeys) {
    int byKeys = SortChildrenByKeys(parent, order, column, direction);
    // The key sort answers 1 for sorted and -1 for a changed structure; 0 falls through to sorting
    // by comparisons.
    if (byKeys != 0) return byKeys > 0;
    members = membership_;
  }
  if (!OnCompareNodes) return true;
  // The left half of any merge holds at most n/2 items.
  std::vector<Node*> buf(order.size() / 2 + 1);
  bool aborted = false;
  auto less = [&](Node* x, Node* y) {
    // Once aborted, every comparison says false without calling the handler, so the sort ends
    // quickly and its order is thrown away.
    if (aborted) return false;
    int r = 0;
    OnCompareNodes(x, y, column, r);
    // The structure is checked after every comparison, since the handler may delete or add nodes.
    if (membership_ != members) {
      if (!SameChildren(parent, order)) {
        aborted = true;
        return false;
      }
      members = membership_;
    }
    // Descending order swaps the sense of the handler's result, not the arguments.
    return direction == sdDescending ? r > 0 : r < 0;
  };
  auto ahead = [](const Node* n) { PrefetchNode(n); };
  MergeSort(order.data(), buf.data(), order.size(), less, ahead);
  if (aborted) return false;
  ApplyOrder(parent, order);
  return true;
}

// Each child's key is asked for once; the sort then moves small entries
// through a contiguous array instead of calling a handler through two node
// pointers for every comparison.
int NodeTree::SortChildrenByKeys(Node* parent, std::vector<Node*>& order, int column,
                                 SortDirection direction) {
  // Returns -1 when the children changed during the key request, 0 when no usable keys were given,
  // and 1 once the children are sorted.
  const std::uint64_t members = membership_;
  std::vector<SortKey> keys(order.size());
  SortTextCompare compare = nullptr;
  const bool given = OnGetSortKeys(column, order, keys, compare);
  if (membership_ != members && !SameChildren(parent, order)) return -1;
  // A false answer or a key count that differs from the child count falls back to comparison
  // sorting.
  if (!given || keys.size() != order.size()) return 0;
  std::vector<KeyEntry> entries(order.size());
  // Entries point at the text held by keys, which lives until this function returns.
  for (std::size_t i = 0; i < order.size(); ++i)
    entries[i] = {keys[i].number, keys[i].text.data(), std::uint32_t(keys[i].text.size()),
                  std::uint32_t(i)};
  std::vector<KeyEntry> buf(entries.size() / 2 + 1);
  const bool descending = direction == sdDescending;
  auto less = [compare, descending](const KeyEntry& x, const KeyEntry& y) {
    int r = CompareKeys(x, y, compare);
    return descending ? r > 0 : r < 0;
  };
  auto ahead = [](const KeyEntry& e) { __builtin_prefetch(e.text); };
  MergeSort(entries.data(), buf.data(), entries.size(), less, ahead);
  std::vector<Node*> sorted(order.size());
  // Maps each sorted entry back to its node through the original index.
  for (std::size_t i = 0; i < entries.size(); ++i) sorted[i] = order[entries[i].index];
  order.swap(sorted);
  ApplyOrder(parent, order);
  return 1;
}

void NodeTree::ApplyOrder(Node* parent, const std::vector<Node*>& order) {
  // Rewrites the children and their Index values in the new order.
  std::vector<Node*>& kids = *parent->Children;
  bool moved = false;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (kids[i] != order[i]) moved = true;
    kids[i] = order[i];
    kids[i]->Index = std::uint32_t(i);
  }
  // Rows and membership are invalidated only when some child actually moved.
  if (moved) {
    rowsValid_ = false;
    ++membership_;
    Touch();
  }
}

void NodeTree::Sort(Node* node, int column, SortDirection direction, bool doInit) {
  if (node != nullptr && !Alive(node)) return;
  CallScope scope(*this);
  Node* parent = node ? node : &root_;
  std::uint64_t before = generation_;
  SortChildren(parent, column, direction, doInit);
  // StructureDirty follows only when generation_ moved during the sort.
  if (generation_ != before) StructureDirty();
}

void NodeTree::SortTree(int column, SortDirection direction, bool doInit) {
  CallScope scope(*this);
  std::uint64_t before = generation_;
  // Visits the root and every parent with children, collapsed ones included, depth first.
  std::vector<Node*> parents{&root_};
  while (!parents.empty()) {
    Node* p = parents.back();
    parents.pop_back();
    if (p != &root_ && !Alive(p)) continue;
    // A handler changed the structure: whatever is left unsorted stays so.
    if (!SortChildren(p, column, direction, doInit)) break;
    // Only children that themselves have children are pushed; leaves have nothing to sort.
    if (p->Children)
      for (Node* c : *p->Children)
        if (c->Children) parents.push_back(c);
  }
  if (generation_ != before) StructureDirty();
}

}  // namespace treeview
