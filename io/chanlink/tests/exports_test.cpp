// CHANLINK's export table: every entry under its stdcall-decorated name (an
// underscore, the name, '@' and 4 bytes for each argument), and under its
// plain name, as the library's clients find them through the loader.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/testing/root_fixture.h"
#include "platform/win/module.h"
#include "platform/win/module_exports.h"

namespace {

struct Entry {
  const char* name;
  int arguments;
};

// The exports and their argument lists.
constexpr Entry kExports[] = {
    {"MLCOpenChannel", 10},      {"MLCCloseChannel", 1},     {"MLCRead", 5},           {"MLCRead64", 5},
    {"MLCWrite", 5},             {"MLCPollChannels", 1},     {"MLCPollChannels2", 2},  {"MLCEscapeCommFunction", 7},
    {"MLCGetSocketInfo", 4},     {"MLCGetDeviceId", 3},      {"MLCCompareDevID", 4},   {"MLCPingVcomm", 1},
    {"MLCPingMlc", 1},           {"MLCGetLastLinkError", 2}, {"MLCResetPollStats", 1}, {"MLCRetrievePollStats", 4},
    {"MLCGetPortHandle", 1},     {"MLCReleasePortHandle", 1}, {"GetHportVal", 1},      {"MLCRedirect", 2},
    {"RetrieveData", 3},         {"WEP", 1},                 {"MLCSetup", 1},          {"MLCCleanup", 0},
    {"P1284WndProc", 4},         {"CallBackWndProc", 4},
};
// This system's own addition: clients register a callback and pass its id.
constexpr Entry kStandIn[] = {{"MLCRegisterCallback", 1}, {"MLCUnregisterCallback", 1}};

std::string Decorated(const Entry& e) { return "_" + std::string(e.name) + "@" + std::to_string(4 * e.arguments); }

using testing_support::RootTest;

TEST_F(RootTest, EveryExportHasItsDecoratedAndItsPlainName) {
  win::Module* module = nullptr;
  ASSERT_EQ(win::Module::Load(u"CHANLINK.DLL", &module), win::Status::Ok);
  std::set<std::string> expected;
  for (const Entry& e : kExports) {
    SCOPED_TRACE(e.name);
    void* plain = module->Symbol(e.name);
    EXPECT_NE(plain, nullptr);
    EXPECT_EQ(module->Symbol(Decorated(e).c_str()), plain);
    expected.insert(Decorated(e));
  }
  for (const Entry& e : kStandIn) expected.insert(Decorated(e));
  const auto table = reinterpret_cast<const BrevantExport* (*)()>(module->Symbol(BREVANT_EXPORT_TABLE_SYMBOL));
  ASSERT_NE(table, nullptr);
  std::set<std::string> listed;
  for (const BrevantExport* e = table(); e->name; ++e) EXPECT_TRUE(listed.insert(e->name).second) << e->name;
  EXPECT_EQ(listed, expected);
  win::Module::Free(module);
}

}  // namespace
