/*
 * Checks a list of untyped data pointers that is edited and read through separate iterators.
 * Inserting and removing take the iterator as the position and may move it, so the tests follow
 * its index and validity along with the contents. Walks in both directions confirm that the links
 * agree after inserts at the head, tail and middle. The remaining tests cover seeking by index and
 * the refusal of iterators that do not stand on a node of the list.
 */
#include "engine/device/node_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Only the addresses serve, as distinct data pointers; the values are never read.
int items[8];

std::vector<void*> Walk(NodeList& list) {
  std::vector<void*> out;
  // A new iterator already stands on the head, so no ToHead is needed.
  for (NodeIterator it(list); it.IsValid(); it.Next()) out.push_back(list.GetData(it));
  return out;
}

std::vector<void*> WalkBack(NodeList& list) {
  std::vector<void*> out;
  NodeIterator it(list);
  for (it.ToTail(); it.IsValid(); it.Prev()) out.push_back(list.GetData(it));
  return out;
}

TEST(NodeList, InsertsAroundTheIteratorAndKeepsItOnItsNode) {
  NodeList list;
  NodeIterator it(list);
  EXPECT_FALSE(it.IsValid());
  EXPECT_EQ(it.Index(), -1);

  ASSERT_EQ(list.InsertBefore(it, &items[1]), 0);  // first node of an empty list
  EXPECT_EQ(it.Index(), 0);
  EXPECT_TRUE(it.IsHead() && it.IsTail());
  ASSERT_EQ(list.InsertBefore(it, &items[0]), 0);  // new head
  EXPECT_EQ(it.Index(), 1);
  EXPECT_EQ(list.GetData(it), &items[1]);
  // Both inserts go directly after items[1], so the later one, items[2], ends up ahead of
  // items[3].
  ASSERT_EQ(list.InsertAfter(it, &items[3]), 0);   // new tail
  ASSERT_EQ(list.InsertAfter(it, &items[2]), 0);   // in the middle
  EXPECT_EQ(it.Index(), 1);
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(Walk(list), (std::vector<void*>{&items[0], &items[1], &items[2], &items[3]}));
  EXPECT_EQ(WalkBack(list), (std::vector<void*>{&items[3], &items[2], &items[1], &items[0]}));

  it.ToTail();
  EXPECT_EQ(it.Index(), 3);
  EXPECT_TRUE(it.IsTail());
  it.Next();
  EXPECT_FALSE(it.IsValid());
  EXPECT_EQ(it.Index(), -1);
}

TEST(NodeList, RemoveMovesTheIteratorOn) {
  NodeList list;
  NodeIterator it(list);
  for (int i = 0; i < 3; ++i) {
    list.InsertAfter(it, &items[i]);
    // The iterator stays on its node after an insert; without this step items[2] would land before
    // items[1].
    it.ToTail();
  }
  it.ToHead();
  it.Next();
  EXPECT_EQ(list.RemoveAndGet(it), &items[1]);  // middle: on to the next, same index
  EXPECT_EQ(it.Index(), 1);
  EXPECT_EQ(list.GetData(it), &items[2]);
  list.Remove(it);                               // tail: back to the previous
  EXPECT_EQ(it.Index(), 0);
  EXPECT_EQ(list.GetData(it), &items[0]);
  list.Remove(it);                               // the only node
  EXPECT_FALSE(it.IsValid());
  EXPECT_EQ(it.Index(), -1);
  EXPECT_TRUE(list.IsEmpty());
  NodeIterator fresh(list);
  EXPECT_FALSE(fresh.IsValid());
  list.Remove(it);  // nothing to remove
  EXPECT_EQ(list.GetData(it), nullptr);
}

TEST(NodeList, SeekStepsToNeighboursAndWalksFromTheHeadOtherwise) {
  NodeList list;
  NodeIterator it(list);
  for (int i = 0; i < 8; ++i) {
    list.InsertAfter(it, &items[i]);
    it.ToTail();
  }
  it.Seek(4);
  EXPECT_EQ(list.GetData(it), &items[4]);
  // One step on from 4, and below one step back; the seek from the head to 5 is the long way.
  it.Seek(5);
  EXPECT_EQ(it.Index(), 5);
  EXPECT_EQ(list.GetData(it), &items[5]);
  it.Seek(4);
  EXPECT_EQ(list.GetData(it), &items[4]);
  it.ToHead();
  it.Seek(5);
  EXPECT_EQ(list.GetData(it), &items[5]);
  it.Seek(8);
  EXPECT_FALSE(it.IsValid());
  it.Seek(-1);
  EXPECT_FALSE(it.IsValid());
  // An iterator that has run off the list can still be placed again by index.
  it.Seek(7);
  EXPECT_TRUE(it.IsTail());
}

TEST(NodeList, RefusesAnIteratorOffTheListOrOfAnother) {
  NodeList list, other;
  NodeIterator it(list);
  ASSERT_EQ(list.InsertAfter(it, &items[0]), 0);
  NodeIterator foreign(other);
  other.InsertAfter(foreign, &items[1]);
  // foreign is valid, but on a node of the other list, so this list refuses it with -4.
  EXPECT_EQ(list.InsertBefore(foreign, &items[2]), -4);
  it.Next();
  EXPECT_EQ(list.InsertAfter(it, &items[2]), -4);
  NodeIterator none;
  EXPECT_EQ(list.InsertAfter(none, &items[2]), -4);
  // The refused inserts left the list unchanged.
  EXPECT_EQ(list.Count(), 1);
  list.RemoveAll();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.InsertAfter(none, &items[2]), 0) << "an empty list takes any iterator";
  // The insert also attached the unbound iterator to the new node.
  EXPECT_EQ(none.Index(), 0);
}

}  // namespace
