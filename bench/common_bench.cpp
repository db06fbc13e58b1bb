// The list's cursor makes a walk by index cost one link a step; the
// baseline is the same walk over std::list by iterator.
#include <benchmark/benchmark.h>

#include <list>

#include "engine/common/list.h"

namespace {

void BM_ListPeekWalk(benchmark::State& state) {
  List list;
  static int items[4096];
  for (int& i : items) list.AddTail(&i);
  for (auto _ : state) {
    for (uint16_t i = 0; i < list.Count(); ++i) benchmark::DoNotOptimize(list.Peek(i));
  }
  state.SetItemsProcessed(state.iterations() * list.Count());
}
BENCHMARK(BM_ListPeekWalk);

void BM_StdListWalkBaseline(benchmark::State& state) {
  std::list<void*> list;
  static int items[4096];
  for (int& i : items) list.push_back(&i);
  for (auto _ : state) {
    for (void* p : list) benchmark::DoNotOptimize(p);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(list.size()));
}
BENCHMARK(BM_StdListWalkBaseline);

}  // namespace
