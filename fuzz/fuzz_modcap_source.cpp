// The model-capability compiler on any source: it compiles or says what is
// wrong, never crashes and never runs away. A base named "common.json" is
// the tree's real one, so that the models' sources reach the tables; any
// other base is the source itself, so that bases go round.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "models/modcap_source.h"

namespace {

const std::string& Common() {
  static const std::string text = fuzz::ReadFixture(FUZZ_COMMON);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string source(reinterpret_cast<const char*>(data), size);
  const modcap::SourceReader read = [&](const std::filesystem::path& p, std::string*) -> std::optional<std::string> {
    if (p.filename() == "common.json") return Common();
    return source;
  };
  std::vector<uint8_t> file;
  std::string error;
  if (!modcap::CompileSource("src/model.json", read, &file, &error) && error.empty()) __builtin_trap();
  return 0;
}
