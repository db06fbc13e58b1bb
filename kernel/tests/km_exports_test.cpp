// KGRAPH loaded by name through the module loader: besides the engine's
// entry, its one named export is the shared list's assignment.
#include <gtest/gtest.h>

#include "engine/common/list.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/module.h"

namespace {

using testing_support::RootTest;
using ListAssignFn = List* (*)(List*, const List*);

TEST_F(RootTest, TheSharedListsAssignmentIsExportedByName) {
  win::Module* kgraph = nullptr;
  ASSERT_EQ(win::Module::Load(u"KGRAPH.DLL", &kgraph), win::Status::Ok);
  EXPECT_NE(kgraph->Symbol("DrvEnableDriver"), nullptr);
  auto assign = reinterpret_cast<ListAssignFn>(kgraph->Symbol("_ZN4ListaSERKS_"));
  ASSERT_NE(assign, nullptr);
  // The target gets the source's items, in order, on nodes of its own.
  List a, b;
  int x = 1, y = 2;
  a.AddTail(&x), a.AddTail(&y);
  b.AddTail(&y);
  EXPECT_EQ(assign(&b, &a), &b);
  a.GetHead();
  ASSERT_EQ(b.Count(), 2);
  EXPECT_EQ(b.Peek(0), &x);
  EXPECT_EQ(b.Peek(1), &y);
  EXPECT_EQ(assign(nullptr, &a), nullptr);
  EXPECT_EQ(assign(&b, nullptr), &b);
  EXPECT_EQ(b.Count(), 2);
  win::Module::Free(kgraph);
}

}  // namespace
