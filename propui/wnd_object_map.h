#pragma once
// A small map from window handles or object addresses to objects, newest
// pair first. Keys and values are pointer-sized, so no two windows or
// objects of this build can share a key.
#include <cstdint>

class WndObjectMap {
 public:
  WndObjectMap() = default;
  WndObjectMap(const WndObjectMap&) = delete;
  WndObjectMap& operator=(const WndObjectMap&) = delete;
  virtual ~WndObjectMap();

  // A word the map keeps for its owner and never uses itself.
  virtual void SetSpare(uintptr_t word) { spare_ = word; }
  virtual uintptr_t GetSpare() const { return spare_; }
  // Unlinks the first pair with the key; nothing when absent.
  virtual void Remove(uintptr_t key);
  // Replaces the value of the key, or puts a new pair at the head: 1, or 0
  // when no node could be had.
  virtual int Set(uintptr_t key, uintptr_t value);
  // 1 and the key's value, else 0 and a zero value.
  virtual int Lookup(uintptr_t key, uintptr_t* value) const;
  // The head pair (the newest): 1, else 0 with both outputs zero.
  virtual int First(uintptr_t* key, uintptr_t* value) const;
  // The pair after the key's: 1, else 0 with both outputs zero.
  virtual int Next(uintptr_t key, uintptr_t* next_key, uintptr_t* value) const;

 private:
  struct Node {
    uintptr_t key, value;
    Node* next;
  };
  const Node* Find(uintptr_t key) const;
  Node* head_ = nullptr;
  uintptr_t spare_ = 0;
};
