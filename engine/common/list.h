#pragma once
#include <cstdint>

// Doubly linked list of untyped item pointers. The list owns its nodes, never
// its items. A cursor (index + node) remembers the last position looked up by
// index, so walking with Peek(0), Peek(1), ... costs one link per step.
class List {
 public:
  List() = default;
  ~List();  // frees the nodes only; the items stay with their owners
  // A member-wise copy would share nodes between two lists and free them
  // twice: copying is refused, and assignment gives the target the source's
  // items, in order, on nodes of its own. When no node can be had the
  // target stays as it was.
  List(const List&) = delete;
  List& operator=(const List& other);

  // 0 on success; -3 when no node can be had (allocation failed or the
  // 16-bit count is full).
  int32_t AddHead(void* item);
  int32_t AddTail(void* item);
  // -2000 when `existing` is null, -2001 when it is not in the list, then -3
  // as above.
  int32_t AddBefore(void* existing, void* item);
  int32_t AddAfter(void* existing, void* item);

  uint16_t Count() const { return count_; }
  bool Empty() const { return count_ == 0; }
  bool IsHead(void* item) const;

  // Removing operations; null when there is nothing to take.
  void* GetHead();
  void* GetTail();
  void* GetEntry(void* item);
  void* Get(uint16_t index);

  // Non-removing operations; null when there is nothing there.
  void* PeekHead() const;
  void* PeekTail() const;
  void* PeekNext(void* item) const;
  void* Peek(uint16_t index);

 private:
  struct Node {
    Node* next;
    Node* prev;
    void* item;
  };

  // Lets the unit tests inspect and rig the cursor.
  friend struct ListTestPeer;

  Node* FindNode(void* item) const;
  Node* Lookup(uint16_t index) const;
  Node* NewNode(void* item);
  void* Unlink(Node* node);

  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  uint16_t count_ = 0;
  uint16_t cursor_index_ = 0;
  Node* cursor_node_ = nullptr;
};

// The assignment as a library exports it (the list first, as the member is
// called): the name is the member's own symbol, served from the library's
// export table so that libraries that compile the list in never bind to
// each other's copy. A null list changes nothing.
inline constexpr char kListAssignExportName[] = "_ZN4ListaSERKS_";
List* ListAssignEntry(List* self, const List* other);
