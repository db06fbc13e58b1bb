/*
 * Keeps the pairs in a singly linked list that is searched from the head. Set looks for the key
 * before adding a node, so a key has at most one pair. A walk begins with First and hands each
 * returned key to Next.
 */
#include "propui/wnd_object_map.h"

#include <new>

WndObjectMap::~WndObjectMap() {
  while (head_) {
    Node* next = head_->next;
    delete head_;
    head_ = next;
  }
}

const WndObjectMap::Node* WndObjectMap::Find(uintptr_t key) const {
  for (const Node* n = head_; n; n = n->next)
    if (n->key == key) return n;
  return nullptr;
}

void WndObjectMap::Remove(uintptr_t key) {
  // link addresses the pointer that leads to the node, so removing the head needs no case of its
  // own.
  for (Node** link = &head_; *link; link = &(*link)->next) {
    if ((*link)->key != key) continue;
    Node* gone = *link;
    *link = gone->next;
    delete gone;
    return;
  }
}

int WndObjectMap::Set(uintptr_t key, uintptr_t value) {
  if (const Node* n = Find(key)) {
    const_cast<Node*>(n)->value = value;
    return 1;
  }
  Node* n = new (std::nothrow) Node{key, value, head_};
  if (!n) return 0;
  head_ = n;
  return 1;
}

int WndObjectMap::Lookup(uintptr_t key, uintptr_t* value) const {
  const Node* n = Find(key);
  if (value) *value = n ? n->value : 0;
  return n ? 1 : 0;
}

int WndObjectMap::First(uintptr_t* key, uintptr_t* value) const {
  if (key) *key = head_ ? head_->key : 0;
  if (value) *value = head_ ? head_->value : 0;
  return head_ ? 1 : 0;
}

// The place in a walk is found by key, so a removed key ends the walk with 0; fetch the next key
// before removing the current one.
int WndObjectMap::Next(uintptr_t key, uintptr_t* next_key, uintptr_t* value) const {
  const Node* n = Find(key);
  const Node* after = n ? n->next : nullptr;
  if (next_key) *next_key = after ? after->key : 0;
  if (value) *value = after ? after->value : 0;
  return after ? 1 : 0;
}
