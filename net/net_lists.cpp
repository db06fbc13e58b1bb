/*
 * Gives the byte, pair and buffer lists their removal from either end through two shared
 * templates, and the buffer list its copying insertion. Removal from an empty list answers false
 * and leaves the caller's outputs untouched.
 */
#include "net/net_lists.h"

namespace {

template <class List, class T>
bool TakeFront(List& items, T* out) {
  if (items.empty()) return false;
  // The value is moved out before the pop, which destroys the element; a null out just drops it.
  if (out) *out = std::move(items.front());
  items.pop_front();
  return true;
}

template <class List, class T>
bool TakeBack(List& items, T* out) {
  if (items.empty()) return false;
  if (out) *out = std::move(items.back());
  items.pop_back();
  return true;
}

}  // namespace

bool ByteList::PopFront(uint8_t* v) { return TakeFront(items_, v); }
bool ByteList::PopBack(uint8_t* v) { return TakeBack(items_, v); }
bool PairList::PopFront(BytePair* p) { return TakeFront(items_, p); }
bool PairList::PopBack(BytePair* p) { return TakeBack(items_, p); }

void BufferList::PushBack(const uint8_t* data, size_t length, int kind) {
  items_.emplace_back(std::vector<uint8_t>(data, data + length), kind);
}

void BufferList::PushFront(const uint8_t* data, size_t length, int kind) {
  items_.emplace_front(std::vector<uint8_t>(data, data + length), kind);
}

bool BufferList::PopFront(std::vector<uint8_t>* data, int* kind) {
  // The whole entry goes into a local first, so the caller may pass null for the data, the kind or
  // both.
  std::pair<std::vector<uint8_t>, int> e;
  if (!TakeFront(items_, &e)) return false;
  if (data) *data = std::move(e.first);
  if (kind) *kind = e.second;
  return true;
}

bool BufferList::PopBack(std::vector<uint8_t>* data, int* kind) {
  std::pair<std::vector<uint8_t>, int> e;
  if (!TakeBack(items_, &e)) return false;
  if (data) *data = std::move(e.first);
  if (kind) *kind = e.second;
  return true;
}

const std::vector<uint8_t>* BufferList::Front(int* kind) const {
  if (items_.empty()) return nullptr;
  if (kind) *kind = items_.front().second;
  // The pointer leads into the list and holds until this entry is popped or the list is cleared.
  return &items_.front().first;
}
