// The resource compiler on any script: it compiles or names the line that
// is wrong, never crashes, and its work stays bounded by the script. The
// input is scripts separated by lines "%%": the first is compiled, and a
// file named by a digit N (an included script, data) is the N-th. Pictures
// (*.png) are one small real picture; other names are missing files.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "platform/win/resource_file.h"
#include "platform/win/tools/script_compiler.h"

namespace {

const std::string& Picture() {
  static const std::string bytes = fuzz::ReadFixture(FUZZ_PICTURE);
  return bytes;
}

std::vector<std::string_view> Files(std::string_view input) {
  std::vector<std::string_view> files;
  for (;;) {
    const size_t cut = input.find("\n%%\n");
    files.push_back(input.substr(0, cut));
    if (cut == std::string_view::npos) return files;
    input.remove_prefix(cut + 4);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string_view> files = Files({reinterpret_cast<const char*>(data), size});
  const rescomp::FileReader read = [&](const std::filesystem::path& p, std::string* why) -> std::optional<std::string> {
    if (p.extension() == ".png") return Picture();
    const std::string name = p.stem().string();
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9' && size_t(name[0] - '0') < files.size())
      return std::string(files[size_t(name[0] - '0')]);
    *why = "no such file";
    return std::nullopt;
  };
  win::ResourceWriter writer;
  const rescomp::Outcome outcome = rescomp::CompileScript("fuzz/s.rc", files[0], read, writer);
  if (!outcome.ok && outcome.error.empty()) __builtin_trap();  // a fault must be named
  if (outcome.ok) (void)writer.Build();
  return 0;
}
