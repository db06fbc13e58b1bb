// The capability compiler on sources with faults, held in memory over the
// tree's real common base: each fault is named, and none crashes it.
#include "models/modcap_source.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

std::string ReadSource(const std::string& name) {
  std::ifstream in(std::string(MODCAP_SOURCES) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A real model's source with `members` added at its end (a later member
// replaces an earlier one of the same name); the error, empty when it
// compiles.
std::string CompileWith(const std::string& members) {
  std::string source = ReadSource("modcap1.json");
  const size_t end = source.rfind('}');
  EXPECT_NE(end, std::string::npos);
  if (!members.empty()) source.insert(end, ", " + members);
  const std::string common = ReadSource("common.json");
  const modcap::SourceReader read = [&](const std::filesystem::path& p, std::string*) -> std::optional<std::string> {
    return p.filename() == "common.json" ? common : source;
  };
  std::vector<uint8_t> file;
  std::string error;
  if (modcap::CompileSource("src/model.json", read, &file, &error)) return "";
  EXPECT_FALSE(error.empty());
  return error;
}

TEST(ModcapSource, FaultsAreNamed) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  struct Case {
    std::string members;
    const char* says;  // empty: compiles
  } cases[] = {
      {"", ""},
      {"\"x\": " + deep, "src/model.json: values nest more than 32 deep"},
      {R"("mode_classes": [{"name": "plain", "rules": [{"mode": "mono", "content": [1e300]}]}])",
       "class plain: content: not an integer"},
      {R"("custom_range": {"min_width": "xin", "max_width": "8in", "min_height": "1in", "max_height": "9in"})",
       "custom_range.min_width: not a length: xin"},
      {R"("custom_range": {"min_width": "1e400mm", "max_width": "8in", "min_height": "1in", "max_height": "9in"})",
       "custom_range.min_width: not a length: 1e400mm"},
      {R"("custom_range": {"min_width": "2.5xin", "max_width": "8in", "min_height": "1in", "max_height": "9in"})",
       "custom_range.min_width: not a length: 2.5xin"},
      {R"("model_name": 5)", "model_name: not a text"},
      {R"("base": "model.json")", "more than 8 bases"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members.substr(0, 120));
    const std::string error = CompileWith(c.members);
    if (*c.says == 0) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
  }
}

}  // namespace
