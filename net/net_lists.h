#pragma once
// The small lists of the session records and the agent's reply queues.
#include <cstddef>
#include <cstdint>
#include <list>
#include <utility>
#include <vector>

// Byte values (free connex ids).
class ByteList {
 public:
  void PushFront(uint8_t v) { items_.push_front(v); }
  void PushBack(uint8_t v) { items_.push_back(v); }
  bool PopFront(uint8_t* v);
  bool PopBack(uint8_t* v);
  bool Empty() const { return items_.empty(); }
  size_t Count() const { return items_.size(); }
  void Clear() { items_.clear(); }
  uint8_t Front() const { return items_.front(); }

 private:
  std::list<uint8_t> items_;
};

// (pointer, length) pairs; the list never frees what a pointer points to.
struct BytePair {
  uint8_t* data = nullptr;
  uint32_t length = 0;
};
class PairList {
 public:
  void PushFront(BytePair p) { items_.push_front(p); }
  void PushBack(BytePair p) { items_.push_back(p); }
  bool PopFront(BytePair* p);
  bool PopBack(BytePair* p);
  bool Empty() const { return items_.empty(); }
  size_t Count() const { return items_.size(); }
  void Clear() { items_.clear(); }

 private:
  std::list<BytePair> items_;
};

// Owned buffers with their transaction kind: insertion keeps a copy,
// removal hands the caller one.
class BufferList {
 public:
  void PushBack(const uint8_t* data, size_t length, int kind);
  void PushFront(const uint8_t* data, size_t length, int kind);
  bool PopFront(std::vector<uint8_t>* data, int* kind);
  bool PopBack(std::vector<uint8_t>* data, int* kind);
  // The front buffer, left in place; null when empty.
  const std::vector<uint8_t>* Front(int* kind = nullptr) const;
  bool Empty() const { return items_.empty(); }
  size_t Count() const { return items_.size(); }
  void Clear() { items_.clear(); }

 private:
  std::list<std::pair<std::vector<uint8_t>, int>> items_;
};
