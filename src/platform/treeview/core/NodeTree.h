// The node core of the virtual tree view: a tree of nodes that are created
// cheaply in bulk and initialised on first touch through OnInitNode, with
// their states, walks, a stable sort, and the focus and selection rules
// (a focus change is asked through OnFocusChanging before anything moves).
//
// Nothing here knows about widgets. The view (TreeView) derives from this
// class and adds geometry, painting and input; the host hooks below tell it
// when to repaint and let it run the change timer.
//
// Node pointers stay valid while a call is in progress: a node deleted from
// inside a handler is unlinked at once (OnFreeNode fires) and its memory is
// released only when the outermost call into the tree returns. Between calls
// IsValidNode tells whether a pointer a view kept still names a live node of
// this tree. Main thread only; the tree never pumps the event loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace treeview {

// Node state bits.
enum NodeState : std::uint32_t {
  vsInitialized = 1u << 0,
  vsHasChildren = 1u << 1,
  vsExpanded = 1u << 2,
  vsSelected = 1u << 3,
  vsDisabled = 1u << 4,
  vsHidden = 1u << 5,
  vsCutOrCopy = 1u << 6,
  vsDeleted = 1u << 7,  // unlinked; memory kept until the outermost call ends
  vsInitializing = 1u << 8,
  vsHeightMeasured = 1u << 9,  // the view asked for its height
};

struct Node {
  Node* Parent = nullptr;                  // the tree's hidden root for top-level nodes
  std::vector<Node*>* Children = nullptr;  // owned; null while there are none
  std::uint32_t Index = 0;                 // position among its siblings
  std::uint32_t States = 0;
  std::uint32_t Row = 0;         // visible row, maintained by the tree
  std::uint32_t NodeHeight = 0;  // pixels; 0: the view's default height
  // The node data (NodeDataSize bytes) follows the header.

  std::uint32_t ChildCount() const { return Children ? std::uint32_t(Children->size()) : 0; }
};
static_assert(sizeof(Node) == 32, "node data must start 16-byte aligned");

// States an OnInitNode handler may ask for.
enum InitState : std::uint32_t {
  ivsHasChildren = 1u << 0,
  ivsDisabled = 1u << 1,
  ivsHidden = 1u << 2,
  ivsExpanded = 1u << 3,
  ivsSelected = 1u << 4,
};
using InitStates = std::uint32_t;

enum TextType { ttNormal, ttStatic };
enum SortDirection { sdAscending = 0, sdDescending = 1 };

// A node's sort key in one column: the number is compared first, then the
// text through the sort's text comparison.
struct SortKey {
  std::int64_t number = 0;
  std::wstring text;
};
// How the texts of sort keys compare (<0, 0, >0); null: code point order.
using SortTextCompare = int (*)(std::wstring_view a, std::wstring_view b);
enum UpdateState { usBegin, usUpdate, usEnd };

// How a user gesture changes the selection along with the focus.
enum class SelectMode {
  Replace,   // plain click or arrow key: the node becomes the only selection
  Toggle,    // Ctrl+click: the node's selection flips, others stay
  Range,     // Shift: anchor..node becomes the selection
  RangeAdd,  // Ctrl+Shift: anchor..node is added
  Keep,      // the focus moves, the selection stays (Ctrl+arrow)
};

inline constexpr int NoColumn = -1;

// States of the tree as a whole (not of a node), reported through
// OnStateChange as they are entered and left.
using TreeStateSet = std::uint64_t;
enum TreeState : std::uint64_t {
  tsChangePending = 1ull << 0,  // a selection change waits for ChangeDelay
  tsCollapsing = 1ull << 1,     // a node is being collapsed
  tsExpanding = 1ull << 2,      // a node is being expanded
  tsUpdating = 1ull << 3,       // inside BeginUpdate/EndUpdate
  tsPainting = 1ull << 4,       // a paint pass runs
  // A mouse button was pressed over the rows and is not yet released.
  tsLeftButtonDown = 1ull << 5,
  tsMiddleButtonDown = 1ull << 6,
  tsRightButtonDown = 1ull << 7,
  tsDrawSelPending = 1ull << 8,     // pressed on empty space: a rubber band may follow
  tsDrawSelecting = 1ull << 9,      // a rubber band selects
  tsOLEDragPending = 1ull << 10,    // pressed on a node: a drag may follow
  tsOLEDragging = 1ull << 11,       // a drag from this tree runs
  tsScrollPending = 1ull << 12,     // the pointer rests in the auto-scroll border
  tsScrolling = 1ull << 13,         // auto-scrolling while dragging or selecting
  tsWheelPanning = 1ull << 14,      // middle-button panning runs
  tsPopupMenuShown = 1ull << 15,    // the popup menu is open
  tsUseThemes = 1ull << 16,         // selected and hot rows are drawn by the style
  tsUseExplorerTheme = 1ull << 17,  // ... in the explorer look
};

// What a view does on behalf of the core.
class NodeTreeHost {
 public:
  virtual ~NodeTreeHost() = default;
  // Rows were added, removed, shown, hidden or reordered: geometry changes.
  virtual void StructureChanged() = 0;
  // One node (null: everything) needs painting.
  virtual void NodeInvalidated(Node* node) = 0;
  // Run FlushChange after delayMs; a running timer is restarted.
  virtual void StartChangeTimer(int delayMs) = 0;
};

class NodeTree {
 public:
  NodeTree();
  virtual ~NodeTree();
  NodeTree(const NodeTree&) = delete;
  NodeTree& operator=(const NodeTree&) = delete;

  void SetHost(NodeTreeHost* host) { host_ = host; }

  // ---- Events (a handler may be empty) ----
  std::function<void(int& size)> OnGetNodeDataSize;
  std::function<void(Node* parent, Node* node, InitStates& states)> OnInitNode;
  std::function<void(Node* node, std::uint32_t& childCount)> OnInitChildren;
  std::function<void(Node* node)> OnFreeNode;
  std::function<void(Node* node, bool& allowed)> OnExpanding;
  std::function<void(Node* node, bool& allowed)> OnCollapsing;
  std::function<void(Node* node)> OnExpanded;
  std::function<void(Node* node)> OnCollapsed;
  std::function<void(Node* node, int column, TextType type, std::wstring& text)> OnGetText;
  std::function<void(Node* node1, Node* node2, int column, int& result)> OnCompareNodes;
  // Optional, asked before OnCompareNodes: fills keys[i] for nodes[i] (keys
  // comes sized), may set how their texts compare, and returns true; the
  // sort then compares the keys alone, so they must order the nodes as
  // OnCompareNodes would. False sorts through OnCompareNodes. Adding or
  // removing nodes from here drops the sort.
  std::function<bool(int column, const std::vector<Node*>& nodes, std::vector<SortKey>& keys,
                     SortTextCompare& compare)>
      OnGetSortKeys;
  std::function<void(Node* oldNode, Node* newNode, int oldColumn, int newColumn, bool& allowed)>
      OnFocusChanging;
  std::function<void(Node* node, int column)> OnFocusChanged;
  std::function<void(Node* node)> OnAddToSelection;
  std::function<void(Node* node)> OnRemoveFromSelection;
  // After ChangeDelay, once for any number of selection changes; the node
  // when exactly one node changed, else null.
  std::function<void(Node* node)> OnChange;
  std::function<void(Node* oldNode, Node* newNode)> OnHotChange;
  std::function<void(UpdateState state)> OnUpdating;
  // The tree entered and left the given states (either may be empty).
  std::function<void(TreeStateSet enter, TreeStateSet leave)> OnStateChange;

  TreeStateSet TreeStates() const { return treeStates_; }

  // ---- Node data ----
  // Bytes of zeroed data per node. Refused (false) while nodes exist.
  bool SetNodeDataSize(int size);
  // -1 until set or asked for through OnGetNodeDataSize.
  int NodeDataSize() const { return dataSize_; }
  // Data that holds objects: T is constructed when a node is created and
  // destroyed after its OnFreeNode. Refused while nodes exist.
  template <class T>
  bool SetNodeDataType();
  void* GetNodeData(Node* node) const {
    return node && node != &root_ ? reinterpret_cast<char*>(node) + sizeof(Node) : nullptr;
  }
  template <class T>
  T* GetNodeData(Node* node) const {
    return static_cast<T*>(GetNodeData(node));
  }

  // ---- Structure ----
  // Removes every node (OnFreeNode for the initialised ones). Focus, hot
  // node and selection are dropped without events.
  void Clear();
  std::uint32_t RootNodeCount() const { return root_.ChildCount(); }
  // Appends uninitialised nodes or removes nodes from the end. A negative
  // count is refused.
  bool SetRootNodeCount(long long count);
  // Appends a child (null parent: top level); the new node is not yet
  // initialised.
  Node* AddChild(Node* parent);
  // Sets the number of children of a node (children are created lazily
  // when they are first needed otherwise).
  void SetChildCount(Node* node, std::uint32_t count);
  void DeleteNode(Node* node);
  // resetHasChildren: the node loses its expand button as well.
  void DeleteChildren(Node* node, bool resetHasChildren = false);
  // Initialises the node (and with recursive its whole subtree).
  void ValidateNode(Node* node, bool recursive = false);
  // Initialising: the node's children are created when it has some.
  std::uint32_t ChildCount(Node* node);
  bool HasChildren(Node* node) const { return Has(node, vsHasChildren); }
  void SetHasChildren(Node* node, bool value);
  Node* RootNode() { return &root_; }
  // Whether the pointer names a live node of this tree (the hidden root is
  // not one). Safe for any pointer value.
  bool IsValidNode(const Node* node) const;
  // 0 for top-level nodes.
  int GetNodeLevel(const Node* node) const;
  std::uint64_t Generation() const { return generation_; }
  std::size_t TotalNodeCount() const { return liveCount_; }

  // ---- States ----
  bool Expanded(Node* node) const { return Has(node, vsExpanded); }
  bool SetExpanded(Node* node, bool value);
  bool ToggleNode(Node* node) { return SetExpanded(node, !Expanded(node)); }
  void FullExpand(Node* node = nullptr);
  void FullCollapse(Node* node = nullptr);
  // Not hidden (ancestors are not considered; see IsEffectivelyVisible).
  bool IsVisible(Node* node) const {
    return node && IsValidNode(node) && !(node->States & vsHidden);
  }
  void SetVisible(Node* node, bool value);
  // Shown as a row: not hidden and every ancestor expanded and shown.
  bool IsEffectivelyVisible(Node* node) const;
  bool IsDisabled(Node* node) const { return Has(node, vsDisabled); }
  void SetDisabled(Node* node, bool value);
  bool IsCutOrCopy(Node* node) const { return Has(node, vsCutOrCopy); }
  void SetCutOrCopy(Node* node, bool value);
  bool IsInitialized(Node* node) const { return Has(node, vsInitialized); }

  // ---- Selection and focus ----
  bool Selected(Node* node) const { return Has(node, vsSelected); }
  void SetSelected(Node* node, bool value);
  std::uint32_t SelectedCount() const { return selectedCount_; }
  void ClearSelection();
  void SelectAll();
  Node* FocusedNode() const { return focused_; }
  int FocusedColumn() const { return focusedColumn_; }
  // Moves the focus by code: asks OnFocusChanging (a refusal returns false
  // and changes nothing), then OnFocusChanged. The selection is left alone.
  // A node of another tree, or a deleted one, is refused without events.
  bool SetFocusedNode(Node* node);
  bool SetFocusedNodeAndColumn(Node* node, int column);
  bool SetFocusedColumn(int column);
  // Moves the focus as a click or key does: the disabled node is refused;
  // OnFocusChanging is asked (also when the node already has the focus but
  // the column differs), then the selection changes by mode
  // (OnRemoveFromSelection / OnAddToSelection per node), OnFocusChanged and
  // a delayed OnChange follow.
  bool FocusByUser(Node* node, int column, SelectMode mode);
  Node* HotNode() const { return hot_; }
  void SetHotNode(Node* node);
  bool MultiSelect() const { return multiSelect_; }
  void SetMultiSelect(bool value);

  // Milliseconds between the last selection change and OnChange: every
  // change restarts the wait, so a burst of changes is reported once.
  int ChangeDelay = 20;
  // Fires a pending OnChange now (the host's timer calls it).
  void FlushChange();
  bool ChangePending() const { return changePending_; }

  // ---- Update bracket ----
  void BeginUpdate();
  // Without a matching BeginUpdate nothing happens.
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }

  // ---- Walks ----
  // Full tree order, initialising nodes (and creating children) on the way.
  Node* GetFirst();
  Node* GetNext(Node* node);
  Node* GetPrevious(Node* node);
  Node* GetLast(Node* node = nullptr);
  // Rows in display order: children only of expanded nodes, hidden skipped.
  Node* GetFirstVisible();
  Node* GetNextVisible(Node* node);
  Node* GetPreviousVisible(Node* node);
  Node* GetLastVisible();
  // The NoInit forms initialise nothing and create no children.
  Node* GetFirstNoInit() const;
  Node* GetNextNoInit(Node* node) const;
  Node* GetPreviousNoInit(Node* node) const;
  Node* GetLastNoInit() const;
  Node* GetFirstVisibleNoInit();
  Node* GetNextVisibleNoInit(Node* node);
  Node* GetPreviousVisibleNoInit(Node* node);
  Node* GetLastVisibleNoInit();
  Node* GetFirstSelected() const;
  Node* GetNextSelected(Node* node) const;
  Node* GetFirstChild(Node* node);  // null parent: the first top-level node
  Node* GetLastChild(Node* node);
  Node* GetNextSibling(Node* node) const;
  Node* GetPreviousSibling(Node* node) const;

  // ---- Rows ----
  // Rows shown (visible nodes).
  std::uint32_t VisibleRowCount();
  // Null past the last row.
  Node* NodeAtRow(long long row);
  // -1 when the node is not shown.
  long long RowOf(Node* node);

  // ---- Text and sorting ----
  std::wstring GetText(Node* node, int column, TextType type = ttNormal);
  // Stable: equal nodes keep their order in both directions. Column -1
  // sorts too (the handler decides). With doInit uninitialised nodes are
  // initialised first; otherwise they are compared as they are.
  void Sort(Node* node, int column, SortDirection direction, bool doInit = true);
  void SortTree(int column, SortDirection direction, bool doInit = true);

 protected:
  // Keeps the tree's memory alive across handler calls: nodes unlinked
  // while a scope is open are released when the outermost scope closes.
  class CallScope {
   public:
    explicit CallScope(const NodeTree& tree) : tree_(const_cast<NodeTree&>(tree)) {
      ++tree_.callDepth_;
    }
    ~CallScope() {
      if (--tree_.callDepth_ == 0) tree_.ReleaseDeleted();
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

   private:
    NodeTree& tree_;
  };

  bool Has(const Node* node, std::uint32_t state) const {
    return node != nullptr && node != &root_ && (node->States & state) != 0 &&
           (node->States & vsDeleted) == 0;
  }
  // Live and linked: the pointer is ours and not deleted.
  bool Alive(const Node* node) const;
  void InitNode(Node* node);
  void InitChildren(Node* node);
  void StructureDirty();
  void NotifyNode(Node* node);
  // Bumped by every change that may move or remove nodes.
  void Touch() { ++generation_; }

  // Enters and leaves tree states; OnStateChange fires when anything
  // actually changed. A state in both sets is entered.
  void DoStateChange(TreeStateSet enter, TreeStateSet leave = 0);
  // Called when an expansion has created a node's children, before the
  // node shows them; the view sorts them here when asked to.
  virtual void ChildrenExpanding(Node*) {}
  // After a node was expanded and before OnExpanded.
  virtual void NodeExpanded(Node*) {}

  // Protected so the view can add selection gestures of its own.
  bool ChangeSelection(Node* node, bool select);
  void ScheduleChange(Node* node);
  void SelectRange(Node* from, Node* to, bool keepOthers);

 private:
  class Pool;

  // The first or last child, its parent's children and the child itself
  // initialised; null when either went away during initialisation.
  Node* EdgeChild(Node* node, bool last);
  // Sets or clears one state bit and repaints the node.
  void SetStateFlag(Node* node, std::uint32_t flag, bool value);
  Node* NewNodes(Node* parent, std::uint32_t count);
  void Unlink(Node* node);
  void Bury(Node* node);
  void Bury(Node* const* tops, std::size_t count);
  void ReleaseDeleted();
  void RebuildRows();
  Node* NextNoInit(const Node* node, bool visibleOnly) const;
  Node* PreviousNoInit(const Node* node, bool visibleOnly) const;
  Node* LastDescendant(Node* node, bool visibleOnly, bool init);
  bool ApplyDataType(int size, void (*construct)(void*), void (*destroy)(void*));
  bool SameChildren(Node* parent, const std::vector<Node*>& kids) const;
  // False when a handler changed the structure and the sort was dropped.
  bool SortChildren(Node* parent, int column, SortDirection direction, bool doInit);
  // 1: sorted by keys; 0: no keys given; -1: the handler changed the
  // structure and the sort was dropped.
  int SortChildrenByKeys(Node* parent, std::vector<Node*>& order, int column,
                         SortDirection direction);
  // Puts parent's children into the given order.
  void ApplyOrder(Node* parent, const std::vector<Node*>& order);

  mutable Node root_;
  NodeTreeHost* host_ = nullptr;
  std::unique_ptr<Pool> pool_;
  int dataSize_ = -1;
  void (*construct_)(void*) = nullptr;
  void (*destroy_)(void*) = nullptr;
  std::vector<Node*> deleted_;
  int callDepth_ = 0;
  std::uint64_t generation_ = 0;
  std::uint64_t membership_ = 0;  // nodes added, removed or reordered
  std::size_t liveCount_ = 0;

  Node* focused_ = nullptr;
  int focusedColumn_ = NoColumn;
  Node* hot_ = nullptr;
  Node* anchor_ = nullptr;
  std::uint32_t selectedCount_ = 0;
  bool multiSelect_ = false;

  bool changePending_ = false;
  Node* changeNode_ = nullptr;
  int changeCount_ = 0;

  int updateCount_ = 0;
  bool dirtyInUpdate_ = false;
  TreeStateSet treeStates_ = 0;

  // Rows: when every top-level node is shown and none is expanded with
  // children, row k is top-level node k and no list is kept.
  bool rowsValid_ = false;
  bool rowsFlat_ = true;
  std::vector<Node*> rows_;
};

template <class T>
bool NodeTree::SetNodeDataType() {
  static_assert(alignof(T) <= 16, "node data is 16-byte aligned");
  void (*destroy)(void*) = nullptr;
  if constexpr (!std::is_trivially_destructible_v<T>)
    destroy = [](void* p) { static_cast<T*>(p)->~T(); };
  return ApplyDataType(
      int(sizeof(T)), [](void* p) { new (p) T(); }, destroy);
}

}  // namespace treeview
