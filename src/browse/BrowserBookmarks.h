// Folder flags in the user-content storage: the bookmark toggle.
#pragma once

namespace storage::Database {
class UserContentStorage;
}
namespace treeview {
class TreeView;
struct Node;
}  // namespace treeview

namespace browse {

// Sets (value 1), clears (0) or toggles (-1) bits in the stored flags of the
// node's folder (item type 1, keyed by the node's key). Returns 1 when all
// the bits are now set, 2 when they are now clear, 0 when nothing could be
// done (no tree, node, data or key, or the storage refused). A folder whose
// flags become 0 loses its row.
int UpdateFolderFlags(treeview::TreeView* tree, treeview::Node* node, int value, int bits,
                      storage::Database::UserContentStorage* storage);

}  // namespace browse
