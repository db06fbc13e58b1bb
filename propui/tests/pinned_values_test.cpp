// Fixed values of the property pages checked as the numbers themselves.
#include <gtest/gtest.h>

#include "propui/capabilities_dll.h"

namespace {

// Symbol-set numbers of the printer language and the texts that name them,
// read in both directions; unknown values fall back to Roman-8 (277, 2511).
TEST(PinnedSymbolSets, EachSetMapsToItsTextAndBack) {
  const struct {
    uint16_t set, text;
  } rows[] = {{277, 2511}, {37, 2497}, {21, 2498},  {19, 2499},  {9, 2500},   {83, 2501},
              {39, 2502},  {4, 2503},  {38, 2504},  {14, 2505},  {78, 2506},  {174, 2507},
              {53, 2508},  {341, 2509}, {373, 2510}, {405, 2512}, {565, 2513}, {308, 2514}};
  for (const auto& r : rows) {
    EXPECT_EQ(CapabilitiesDll::SymbolSetString(r.set), r.text) << r.set;
    EXPECT_EQ(CapabilitiesDll::SymbolSetFromString(r.text), r.set) << r.text;
  }
  EXPECT_EQ(CapabilitiesDll::SymbolSetString(9999), 2511);
  EXPECT_EQ(CapabilitiesDll::SymbolSetFromString(2511 + 100), 277);
}

}  // namespace
