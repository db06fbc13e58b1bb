#include "engine/common/list.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Set only around a single call under test, so the rest of the program
// allocates normally.
bool g_fail_nothrow_new = false;

}  // namespace

// The list is the only user of the nothrow form here; failing it on demand
// reaches the out-of-memory path without exhausting the heap.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (g_fail_nothrow_new) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

struct ListTestPeer {
  // Walks the nodes, checks the links both ways and the count, and spells the
  // items (one character each, '0' for null) from head to tail.
  static std::string Contents(const List& list) {
    std::string out;
    const List::Node* prev = nullptr;
    for (const List::Node* n = list.head_; n != nullptr; n = n->next) {
      EXPECT_EQ(n->prev, prev) << "broken back link after \"" << out << "\"";
      out += n->item != nullptr ? *static_cast<const char*>(n->item) : '0';
      prev = n;
    }
    EXPECT_EQ(list.tail_, prev) << "tail is not the last node";
    EXPECT_EQ(list.count_, out.size()) << "count disagrees with the nodes";
    return out;
  }
  static uint16_t CursorIndex(const List& list) { return list.cursor_index_; }
  static void* CursorItem(const List& list) {
    return list.cursor_node_ != nullptr ? list.cursor_node_->item : nullptr;
  }
  static bool CursorValid(const List& list) {
    return list.cursor_node_ != nullptr;
  }
  // Makes the cursor claim `index` while naming the node at `actual`, so a
  // lookup that goes through the cursor shows itself by its answer.
  static void RigCursor(List& list, uint16_t index, uint16_t actual) {
    List::Node* n = list.head_;
    for (uint16_t i = 0; i < actual; ++i) n = n->next;
    list.cursor_index_ = index;
    list.cursor_node_ = n;
  }
};

namespace {

// One distinct, stable address per character; the item spells itself.
void* P(char c) {
  static char cells[256] = {};
  unsigned char u = static_cast<unsigned char>(c);
  cells[u] = c;
  return &cells[u];
}

std::string Name(void* item) {
  return item != nullptr ? std::string(1, *static_cast<char*>(item)) : "null";
}

void Fill(List& list, const std::string& items) {
  for (char c : items) ASSERT_EQ(list.AddTail(P(c)), 0);
}

struct Case {
  const char* name;
  const char* initial;  // added with AddTail
  std::function<std::string(List&)> action;
  const char* result;  // item name, "null", a status or "true"/"false"
  const char* after;   // contents afterwards
};

// Readable case names in failure messages.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string Status(int32_t s) { return std::to_string(s); }
std::string Bool(bool b) { return b ? "true" : "false"; }

class ListCases : public ::testing::TestWithParam<Case> {};

TEST_P(ListCases, ResultAndContents) {
  const Case& c = GetParam();
  List list;
  Fill(list, c.initial);
  EXPECT_EQ(c.action(list), c.result);
  EXPECT_EQ(ListTestPeer::Contents(list), c.after);
  EXPECT_EQ(list.Count(), std::string(c.after).size());
  EXPECT_EQ(list.Empty(), std::string(c.after).empty());
}

const Case kEdgeCases[] = {
    // An empty list gives nothing and stays empty.
    {"EmptyGetHead", "", [](List& l) { return Name(l.GetHead()); }, "null", ""},
    {"EmptyGetTail", "", [](List& l) { return Name(l.GetTail()); }, "null", ""},
    {"EmptyPeekHead", "", [](List& l) { return Name(l.PeekHead()); }, "null", ""},
    {"EmptyPeekTail", "", [](List& l) { return Name(l.PeekTail()); }, "null", ""},
    {"EmptyPeek0", "", [](List& l) { return Name(l.Peek(0)); }, "null", ""},
    {"EmptyGet0", "", [](List& l) { return Name(l.Get(0)); }, "null", ""},
    {"EmptyIsHead", "", [](List& l) { return Bool(l.IsHead(nullptr)); }, "false", ""},
    // Past the end.
    {"PeekAtCount", "abc", [](List& l) { return Name(l.Peek(3)); }, "null", "abc"},
    {"GetAtCount", "abc", [](List& l) { return Name(l.Get(3)); }, "null", "abc"},
    {"PeekThenGetPastEnd", "abc",
     [](List& l) {
       std::string r = Name(l.Peek(2));
       return r + Name(l.Get(4));
     }, "cnull", "abc"},
    // Removing the only item empties the list by every route.
    {"OnlyGetHead", "a", [](List& l) { return Name(l.GetHead()); }, "a", ""},
    {"OnlyGetTail", "a", [](List& l) { return Name(l.GetTail()); }, "a", ""},
    {"OnlyGetEntry", "a", [](List& l) { return Name(l.GetEntry(P('a'))); }, "a", ""},
    {"OnlyGet0", "a", [](List& l) { return Name(l.Get(0)); }, "a", ""},
    // Adding to an empty list makes one node both head and tail.
    {"EmptyAddHead", "",
     [](List& l) {
       std::string r = Status(l.AddHead(P('x')));
       return r + Name(l.PeekTail());
     }, "0x", "x"},
    {"EmptyAddTail", "",
     [](List& l) {
       std::string r = Status(l.AddTail(P('x')));
       return r + Name(l.PeekHead());
     }, "0x", "x"},
    {"AddHeadAddTail", "b",
     [](List& l) {
       std::string r = Status(l.AddHead(P('a')));
       return r + Status(l.AddTail(P('c')));
     }, "00",
     "abc"},
    // Inserting at either end moves the head or tail; in the middle it links in.
    {"AddBeforeHead", "ab",
     [](List& l) {
       std::string r = Status(l.AddBefore(P('a'), P('x')));
       return r + Bool(l.IsHead(P('x')));
     },
     "0true", "xab"},
    {"AddAfterTail", "ab",
     [](List& l) {
       std::string r = Status(l.AddAfter(P('b'), P('x')));
       return r + Name(l.PeekTail());
     }, "0x",
     "abx"},
    {"AddBeforeMiddle", "ab", [](List& l) { return Status(l.AddBefore(P('b'), P('x'))); },
     "0", "axb"},
    {"AddAfterMiddle", "ab", [](List& l) { return Status(l.AddAfter(P('a'), P('x'))); },
     "0", "axb"},
    // Error codes leave the list alone.
    {"AddBeforeNull", "ab", [](List& l) { return Status(l.AddBefore(nullptr, P('x'))); },
     "-2000", "ab"},
    {"AddBeforeMissing", "ab", [](List& l) { return Status(l.AddBefore(P('z'), P('x'))); },
     "-2001", "ab"},
    {"AddAfterNull", "ab", [](List& l) { return Status(l.AddAfter(nullptr, P('x'))); },
     "-2000", "ab"},
    {"AddAfterMissing", "ab", [](List& l) { return Status(l.AddAfter(P('z'), P('x'))); },
     "-2001", "ab"},
    {"AddBeforeNullOnEmpty", "", [](List& l) { return Status(l.AddBefore(nullptr, P('x'))); },
     "-2000", ""},
    // Removal and lookup from the middle and the ends.
    {"GetMiddle", "abc", [](List& l) { return Name(l.Get(1)); }, "b", "ac"},
    {"GetLast", "abc", [](List& l) {
       std::string r = Name(l.Get(2));
       return r + Name(l.PeekTail());
     }, "cb",
     "ab"},
    {"GetEntryMiddle", "abc", [](List& l) { return Name(l.GetEntry(P('b'))); }, "b", "ac"},
    {"GetEntryNull", "abc", [](List& l) { return Name(l.GetEntry(nullptr)); }, "null", "abc"},
    // A null item may be stored, but GetEntry never takes it out.
    {"GetEntryNullStored", "a",
     [](List& l) {
       l.AddTail(nullptr);
       return Name(l.GetEntry(nullptr));
     },
     "null", "a0"},
    {"GetEntryMissing", "abc", [](List& l) { return Name(l.GetEntry(P('z'))); }, "null",
     "abc"},
    {"GetHeadGetTail", "abc", [](List& l) {
       std::string r = Name(l.GetHead());
       return r + Name(l.GetTail());
     },
     "ac", "b"},
    {"PeekNextMiddle", "abc", [](List& l) { return Name(l.PeekNext(P('a'))); }, "b", "abc"},
    {"PeekNextLast", "abc", [](List& l) { return Name(l.PeekNext(P('c'))); }, "null", "abc"},
    {"PeekNextMissing", "abc", [](List& l) { return Name(l.PeekNext(P('z'))); }, "null",
     "abc"},
    {"IsHeadSecond", "ab", [](List& l) { return Bool(l.IsHead(P('b'))); }, "false", "ab"},
};

INSTANTIATE_TEST_SUITE_P(EdgeCases, ListCases, ::testing::ValuesIn(kEdgeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With the same pointer twice, every lookup by item takes the one nearest the
// head; the other 'a' and 'c' show which one was used.
const Case kDuplicates[] = {
    {"AddBefore", "abac", [](List& l) { return Status(l.AddBefore(P('a'), P('x'))); }, "0",
     "xabac"},
    {"AddAfter", "abac", [](List& l) { return Status(l.AddAfter(P('a'), P('x'))); }, "0",
     "axbac"},
    {"GetEntry", "abac", [](List& l) { return Name(l.GetEntry(P('a'))); }, "a", "bac"},
    {"PeekNext", "abac", [](List& l) { return Name(l.PeekNext(P('a'))); }, "b", "abac"},
};

INSTANTIATE_TEST_SUITE_P(Duplicates, ListCases, ::testing::ValuesIn(kDuplicates),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ListCursor, PeekWalkAndPastTheEnd) {
  List list;
  Fill(list, "abcd");
  for (uint16_t i = 0; i < 4; ++i) {
    EXPECT_EQ(list.Peek(i), P("abcd"[i])) << i;
    EXPECT_EQ(ListTestPeer::CursorIndex(list), i);
    EXPECT_EQ(ListTestPeer::CursorItem(list), P("abcd"[i]));
  }
  // Past the end the cursor keeps the index but names no node.
  EXPECT_EQ(list.Peek(4), nullptr);
  EXPECT_EQ(ListTestPeer::CursorIndex(list), 4);
  EXPECT_FALSE(ListTestPeer::CursorValid(list));
  EXPECT_EQ(list.Peek(5), nullptr);
  EXPECT_EQ(ListTestPeer::CursorIndex(list), 5);
  EXPECT_FALSE(ListTestPeer::CursorValid(list));
  // Walking back from a dead cursor starts at the head again.
  EXPECT_EQ(list.Peek(1), P('b'));
}

TEST(ListCursor, PeekOnEmptyStoresIndex) {
  List list;
  EXPECT_EQ(list.Peek(3), nullptr);
  EXPECT_EQ(ListTestPeer::CursorIndex(list), 3);
  EXPECT_FALSE(ListTestPeer::CursorValid(list));
}

TEST(ListCursor, LookupGoesThroughTheCursor) {
  List list;
  Fill(list, "abcd");
  // Same index: the cursor node itself is the answer.
  ListTestPeer::RigCursor(list, 1, 2);
  EXPECT_EQ(list.Peek(1), P('c'));
  // Next index: one link on from the cursor node.
  ListTestPeer::RigCursor(list, 0, 2);
  EXPECT_EQ(list.Peek(1), P('d'));
  // Get of the index just peeked takes the cursor's node.
  ListTestPeer::RigCursor(list, 1, 2);
  EXPECT_EQ(list.Get(1), P('c'));
  EXPECT_EQ(ListTestPeer::Contents(list), "abd");
  // Any other index walks from the head.
  ListTestPeer::RigCursor(list, 0, 2);
  EXPECT_EQ(list.Peek(2), P('d'));
  ListTestPeer::RigCursor(list, 2, 0);
  EXPECT_EQ(list.Peek(1), P('b'));
}

TEST(ListCursor, PeekThenGetSameIndexRemovesIt) {
  List list;
  Fill(list, "abcd");
  ASSERT_EQ(list.Peek(2), P('c'));
  EXPECT_EQ(list.Get(2), P('c'));
  EXPECT_EQ(ListTestPeer::Contents(list), "abd");
}

TEST(ListCursor, GetResetsAndOtherChangesInvalidate) {
  List list;
  Fill(list, "abcd");

  list.Peek(2);
  EXPECT_EQ(list.Get(0), P('a'));
  EXPECT_EQ(ListTestPeer::CursorIndex(list), 0);
  EXPECT_FALSE(ListTestPeer::CursorValid(list));
  // The cleared cursor at 0 must not be followed for index 1.
  EXPECT_EQ(list.Peek(1), P('c'));

  // A Get that finds nothing changes nothing, the cursor included.
  EXPECT_EQ(list.Get(7), nullptr);
  EXPECT_EQ(ListTestPeer::CursorIndex(list), 1);
  EXPECT_EQ(ListTestPeer::CursorItem(list), P('c'));

  // Every other add or remove drops the node but keeps the index.
  const std::vector<std::function<void(List&)>> changes = {
      [](List& l) { l.AddHead(P('x')); },
      [](List& l) { l.AddTail(P('y')); },
      [](List& l) { l.AddBefore(P('c'), P('z')); },
      [](List& l) { l.AddAfter(P('c'), P('w')); },
      [](List& l) { l.GetHead(); },
      [](List& l) { l.GetTail(); },
      [](List& l) { l.GetEntry(P('z')); },
  };
  for (size_t i = 0; i < changes.size(); ++i) {
    ASSERT_NE(list.Peek(1), nullptr);
    changes[i](list);
    EXPECT_EQ(ListTestPeer::CursorIndex(list), 1) << "change " << i;
    EXPECT_FALSE(ListTestPeer::CursorValid(list)) << "change " << i;
  }
  EXPECT_EQ(ListTestPeer::Contents(list), "bcwd");
}

TEST(ListCapacity, RefusesTheItemPastA16BitCount) {
  List full;
  for (uint32_t i = 0; i < 0xFFFF; ++i) ASSERT_EQ(full.AddTail(P('a')), 0) << i;
  ASSERT_EQ(full.Count(), 0xFFFF);
  EXPECT_EQ(full.AddTail(P('x')), -3);
  EXPECT_EQ(full.AddHead(P('x')), -3);
  EXPECT_EQ(full.AddBefore(P('a'), P('x')), -3);
  EXPECT_EQ(full.AddAfter(P('a'), P('x')), -3);
  // The argument checks still come first.
  EXPECT_EQ(full.AddBefore(nullptr, P('x')), -2000);
  EXPECT_EQ(full.AddAfter(P('z'), P('x')), -2001);
  EXPECT_EQ(full.Count(), 0xFFFF);
  EXPECT_FALSE(full.IsHead(P('x')));
  EXPECT_EQ(full.PeekTail(), P('a'));
  // Space freed is space usable again.
  EXPECT_EQ(full.GetHead(), P('a'));
  EXPECT_EQ(full.AddTail(P('x')), 0);
  EXPECT_EQ(full.PeekTail(), P('x'));
  EXPECT_EQ(full.Count(), 0xFFFF);
}

TEST(ListAllocation, FailedNodeAllocationGivesMinus3) {
  List list;
  Fill(list, "ab");
  const std::vector<std::function<int32_t(List&)>> adds = {
      [](List& l) { return l.AddHead(P('x')); },
      [](List& l) { return l.AddTail(P('x')); },
      [](List& l) { return l.AddBefore(P('a'), P('x')); },
      [](List& l) { return l.AddAfter(P('b'), P('x')); },
  };
  for (size_t i = 0; i < adds.size(); ++i) {
    g_fail_nothrow_new = true;
    int32_t status = adds[i](list);
    g_fail_nothrow_new = false;
    EXPECT_EQ(status, -3) << "add " << i;
  }
  EXPECT_EQ(ListTestPeer::Contents(list), "ab");
}

TEST(ListLifetime, DestructionFreesNodesNotItems) {
  // Heap items: freeing one from the list would be a double free below, and a
  // node left behind shows up as a leak under the sanitizer.
  auto a = std::make_unique<int>(1);
  auto b = std::make_unique<int>(2);
  {
    List list;
    ASSERT_EQ(list.AddTail(a.get()), 0);
    ASSERT_EQ(list.AddTail(b.get()), 0);
    ASSERT_EQ(list.AddTail(a.get()), 0);
  }
  EXPECT_EQ(*a, 1);
  EXPECT_EQ(*b, 2);
}

}  // namespace
