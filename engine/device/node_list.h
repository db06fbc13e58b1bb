#pragma once
#include <cstdint>

#include "comsvc/cs_memory.h"
#include "engine/prncore_api.h"

class NodeIterator;

// Doubly linked list of untyped items for the sweep engine (queues, arenas,
// machine lists). The list owns its nodes, never its items: whoever empties
// it frees the items first.
class PRNCORE_API NodeList {
 public:
  NodeList() = default;
  ~NodeList() { RemoveAll(); }
  NodeList(const NodeList&) = delete;
  NodeList& operator=(const NodeList&) = delete;

  // Both need the iterator on a node of this list unless the list is empty
  // (then the new node is the only one and the iterator is put on it);
  // -4 otherwise, the memory routines' status when no node can be had (the
  // list is then unchanged). The iterator stays on its node.
  int32_t InsertBefore(NodeIterator& it, void* item);
  int32_t InsertAfter(NodeIterator& it, void* item);
  // Unlinks and frees the iterator's node; the iterator moves to the next
  // node, to the previous one when the tail went, or off an emptied list.
  void Remove(NodeIterator& it);
  void* RemoveAndGet(NodeIterator& it);
  void* GetData(const NodeIterator& it) const;
  int32_t Count() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  // Frees every node; the items are not touched.
  void RemoveAll();

 private:
  friend class NodeIterator;
  // Each node is a memory object of its own, locked while it is linked.
  struct Node {
    CSMemObject memory;
    void* item;
    Node* prev;
    Node* next;
  };
  static int32_t NewNode(void* item, Node* prev, Node* next, Node** out);
  static void FreeNode(Node* node);
  bool Owns(const NodeIterator& it) const;
  int32_t InsertFirst(NodeIterator& it, void* item);

  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  int32_t count_ = 0;
};

// A cursor on a NodeList: a node and its index (0 at the head, -1 off the
// list). Valid only while its node exists.
class PRNCORE_API NodeIterator {
 public:
  NodeIterator() = default;
  explicit NodeIterator(NodeList& list);

  void ToHead();
  void ToTail();
  void Next();
  void Prev();
  // To index n: one step when n is next to the current index, else walked
  // from the head; off the list when there is no such node.
  void Seek(int32_t n);
  bool IsValid() const { return node_ != nullptr; }
  bool IsHead() const { return node_ != nullptr && node_->prev == nullptr; }
  bool IsTail() const { return node_ != nullptr && node_->next == nullptr; }
  int32_t Index() const { return index_; }

 private:
  friend class NodeList;
  void Off() {
    node_ = nullptr;
    index_ = -1;
  }

  NodeList* list_ = nullptr;
  NodeList::Node* node_ = nullptr;
  int32_t index_ = -1;
};
