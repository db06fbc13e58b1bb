/*
 * Keeps untyped pointers in a doubly linked chain whose ends, count and cursor must change
 * together. Insertions get their node from NewNode before touching any link, so a failure leaves
 * the list as it was; removals go through Unlink, which frees the node and hands back the item.
 * Searches by item walk from the head, while access by index goes through Lookup, which can start
 * from the cursor that Peek sets. Changing the links drops the cursor, as its index or node may no
 * longer match.
 */
#include "engine/common/list.h"

#include <new>
#include <utility>

namespace {
constexpr int32_t kNoMemory = -3;
constexpr int32_t kNullExisting = -2000;
constexpr int32_t kNotInList = -2001;
constexpr uint16_t kMaxCount = 0xFFFF;
}  // namespace

// Loops on the count, not on what GetHead returns, because a stored null item would look like the
// end.
List::~List() {
  while (count_ != 0) GetHead();
}

List& List::operator=(const List& other) {
  if (this == &other) return *this;
  // Built aside so that a failed AddTail can return with the target untouched; the destructor of
  // copy frees the partial chain.
  List copy;
  for (Node* node = other.head_; node != nullptr; node = node->next)
    if (copy.AddTail(node->item) != 0) return *this;
  // After the swaps copy holds the target's former nodes and frees them on return.
  std::swap(head_, copy.head_);
  std::swap(tail_, copy.tail_);
  std::swap(count_, copy.count_);
  cursor_node_ = nullptr;
  cursor_index_ = 0;
  return *this;
}

List* ListAssignEntry(List* self, const List* other) {
  if (self != nullptr && other != nullptr) *self = *other;
  return self;
}

List::Node* List::NewNode(void* item) {
  // The count is 16-bit: refuse rather than let it wrap to 0.
  if (count_ == kMaxCount) return nullptr;
  Node* node = new (std::nothrow) Node;
  if (node == nullptr) return nullptr;
  node->next = nullptr;
  node->prev = nullptr;
  node->item = item;
  return node;
}

int32_t List::AddHead(void* item) {
  Node* node = NewNode(item);
  if (node == nullptr) return kNoMemory;
  node->next = head_;
  if (head_ != nullptr) {
    head_->prev = node;
  } else {
    tail_ = node;
  }
  head_ = node;
  ++count_;
  // Each older item's index has grown by one, so a kept cursor would answer with the wrong node.
  cursor_node_ = nullptr;
  return 0;
}

int32_t List::AddTail(void* item) {
  Node* node = NewNode(item);
  if (node == nullptr) return kNoMemory;
  node->prev = tail_;
  if (tail_ != nullptr) {
    tail_->next = node;
  } else {
    head_ = node;
  }
  tail_ = node;
  ++count_;
  cursor_node_ = nullptr;
  return 0;
}

int32_t List::AddBefore(void* existing, void* item) {
  if (existing == nullptr) return kNullExisting;
  // When an item is listed more than once, the match nearest the head is used.
  Node* at = FindNode(existing);
  if (at == nullptr) return kNotInList;
  Node* node = NewNode(item);
  if (node == nullptr) return kNoMemory;
  node->next = at;
  node->prev = at->prev;
  if (at->prev != nullptr) {
    at->prev->next = node;
  } else {
    head_ = node;
  }
  at->prev = node;
  ++count_;
  cursor_node_ = nullptr;
  return 0;
}

int32_t List::AddAfter(void* existing, void* item) {
  if (existing == nullptr) return kNullExisting;
  Node* at = FindNode(existing);
  if (at == nullptr) return kNotInList;
  Node* node = NewNode(item);
  if (node == nullptr) return kNoMemory;
  node->prev = at;
  node->next = at->next;
  if (at->next != nullptr) {
    at->next->prev = node;
  } else {
    tail_ = node;
  }
  at->next = node;
  ++count_;
  cursor_node_ = nullptr;
  return 0;
}

bool List::IsHead(void* item) const {
  return head_ != nullptr && head_->item == item;
}

void* List::Unlink(Node* node) {
  if (node->prev != nullptr) {
    node->prev->next = node->next;
  } else {
    head_ = node->next;
  }
  if (node->next != nullptr) {
    node->next->prev = node->prev;
  } else {
    tail_ = node->prev;
  }
  // Read before the delete, which ends the node but leaves the item alone.
  void* item = node->item;
  delete node;
  --count_;
  cursor_node_ = nullptr;
  return item;
}

void* List::GetHead() {
  return head_ != nullptr ? Unlink(head_) : nullptr;
}

void* List::GetTail() {
  return tail_ != nullptr ? Unlink(tail_) : nullptr;
}

void* List::GetEntry(void* item) {
  // A stored null item cannot be taken out this way; GetHead, GetTail and Get can remove it.
  if (item == nullptr) return nullptr;
  Node* node = FindNode(item);
  return node != nullptr ? Unlink(node) : nullptr;
}

void* List::Get(uint16_t index) {
  Node* node = Lookup(index);
  if (node == nullptr) return nullptr;
  void* item = Unlink(node);
  cursor_index_ = 0;
  return item;
}

void* List::PeekHead() const {
  return head_ != nullptr ? head_->item : nullptr;
}

void* List::PeekTail() const {
  return tail_ != nullptr ? tail_->item : nullptr;
}

// Null means that the item is absent, that it is the last one, or that the next stored item is
// itself null.
void* List::PeekNext(void* item) const {
  Node* node = FindNode(item);
  if (node == nullptr || node->next == nullptr) return nullptr;
  return node->next->item;
}

void* List::Peek(uint16_t index) {
  Node* node = Lookup(index);
  cursor_index_ = index;
  // A miss stores null, which Lookup treats as no cursor, whatever the index says.
  cursor_node_ = node;
  return node != nullptr ? node->item : nullptr;
}

List::Node* List::FindNode(void* item) const {
  for (Node* node = head_; node != nullptr; node = node->next) {
    if (node->item == item) return node;
  }
  return nullptr;
}

// With the cursor at 5, index 5 follows no link and 6 follows one; other indexes, 4 included, walk
// from the head. An index past the end gives null.
List::Node* List::Lookup(uint16_t index) const {
  if (cursor_node_ != nullptr) {
    if (cursor_index_ == index) return cursor_node_;
    // Computed in int so that index 0 never matches a cursor at 65535.
    if (static_cast<int>(cursor_index_) == static_cast<int>(index) - 1) {
      return cursor_node_->next;
    }
  }
  Node* node = head_;
  for (uint16_t i = 0; i < index && node != nullptr; ++i) node = node->next;
  return node;
}
