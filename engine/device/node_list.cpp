/*
 * Keeps the links, the count and the cursor's index in step while nodes are added, removed and
 * walked. An edit goes through one iterator, whose node and index are corrected along with the
 * links. Other iterators on the same list are not told, so after an edit they may hold a shifted
 * index or a freed node and have to be placed again with ToHead or ToTail.
 */
#include "engine/device/node_list.h"

#include <new>

#include "engine/common/cv_routines.h"

namespace {
constexpr int32_t kBadArgument = -4;
}  // namespace

// Sets the new node's own links but not its neighbours'. The callers relink those after a status
// of 0, so a failed insert leaves the list as it was.
int32_t NodeList::NewNode(void* item, Node* prev, Node* next, Node** out) {
  *out = nullptr;
  CSMemObject memory = nullptr;
  int32_t status = CVAllocMemory(sizeof(Node), &memory, nullptr);
  if (status != 0) return status;
  void* address = nullptr;
  // The lock is held until FreeNode, because neighbours and iterators keep plain addresses into
  // this memory.
  status = CVLockMemory(memory, &address, nullptr);
  if (status != 0) {
    CVDisposeMemory(memory, nullptr);
    return status;
  }
  *out = new (address) Node{memory, item, prev, next};
  return 0;
}

void NodeList::FreeNode(Node* node) {
  // The handle is stored inside the memory it stands for, so it is copied out before the unlock.
  CSMemObject memory = node->memory;
  CVUnlockMemory(memory, nullptr);
  CVDisposeMemory(memory, nullptr);
}

bool NodeList::Owns(const NodeIterator& it) const { return it.list_ == this; }

// Takes any iterator, even one bound to another list or to none, and binds it to this list.
int32_t NodeList::InsertFirst(NodeIterator& it, void* item) {
  Node* node = nullptr;
  const int32_t status = NewNode(item, nullptr, nullptr, &node);
  if (status != 0) return status;
  head_ = tail_ = node;
  count_ = 1;
  it.list_ = this;
  it.node_ = node;
  it.index_ = 0;
  return 0;
}

int32_t NodeList::InsertBefore(NodeIterator& it, void* item) {
  if (count_ == 0) return InsertFirst(it, item);
  if (!Owns(it) || it.node_ == nullptr) return kBadArgument;
  Node* at = it.node_;
  Node* node = nullptr;
  const int32_t status = NewNode(item, at->prev, at, &node);
  if (status != 0) return status;
  if (at->prev != nullptr) at->prev->next = node;
  else head_ = node;
  at->prev = node;
  ++count_;
  // The iterator stays on its node, which has moved back one place: at index 2 it becomes 3 and
  // the new node is 2.
  ++it.index_;
  return 0;
}

int32_t NodeList::InsertAfter(NodeIterator& it, void* item) {
  if (count_ == 0) return InsertFirst(it, item);
  if (!Owns(it) || it.node_ == nullptr) return kBadArgument;
  Node* at = it.node_;
  Node* node = nullptr;
  const int32_t status = NewNode(item, at, at->next, &node);
  if (status != 0) return status;
  if (at->next != nullptr) at->next->prev = node;
  else tail_ = node;
  at->next = node;
  ++count_;
  return 0;
}

void NodeList::Remove(NodeIterator& it) {
  if (!Owns(it) || it.node_ == nullptr) return;
  Node* node = it.node_;
  if (node->prev != nullptr) node->prev->next = node->next;
  else head_ = node->next;
  if (node->next != nullptr) node->next->prev = node->prev;
  else tail_ = node->prev;
  --count_;
  // The next node takes over the removed index, so index_ changes only when stepping back from the
  // tail.
  if (node->next != nullptr) {
    it.node_ = node->next;
  } else if (node->prev != nullptr) {
    it.node_ = node->prev;
    --it.index_;
  } else {
    it.Off();
  }
  FreeNode(node);
}

// Null means either that there was no node to remove or that the item itself was null.
void* NodeList::RemoveAndGet(NodeIterator& it) {
  void* item = GetData(it);
  Remove(it);
  return item;
}

void* NodeList::GetData(const NodeIterator& it) const {
  return Owns(it) && it.node_ != nullptr ? it.node_->item : nullptr;
}

void NodeList::RemoveAll() {
  while (head_ != nullptr) {
    Node* next = head_->next;
    FreeNode(head_);
    head_ = next;
  }
  tail_ = nullptr;
  count_ = 0;
}

NodeIterator::NodeIterator(NodeList& list) : list_(&list) { ToHead(); }

void NodeIterator::ToHead() {
  node_ = list_ != nullptr ? list_->head_ : nullptr;
  index_ = node_ != nullptr ? 0 : -1;
}

void NodeIterator::ToTail() {
  node_ = list_ != nullptr ? list_->tail_ : nullptr;
  index_ = node_ != nullptr ? list_->count_ - 1 : -1;
}

void NodeIterator::Next() {
  if (node_ == nullptr) return;
  node_ = node_->next;
  if (node_ != nullptr) ++index_;
  else index_ = -1;
}

void NodeIterator::Prev() {
  if (node_ == nullptr) return;
  node_ = node_->prev;
  if (node_ != nullptr) --index_;
  else index_ = -1;
}

// From index 1, Seek(2) is one step, while Seek(4) restarts at the head and takes four. Walking
// past the tail clears node_, which ends the loop with index -1.
void NodeIterator::Seek(int32_t n) {
  if (node_ != nullptr && n == index_ + 1) return Next();
  if (node_ != nullptr && n == index_ - 1) return Prev();
  if (node_ != nullptr && n == index_) return;
  ToHead();
  if (n < 0) return Off();
  while (node_ != nullptr && index_ < n) Next();
}
