// modcapc: compiles a model's readable capability source (JSON, comments
// allowed) into its capability file.
//
//   modcapc <source.json> <output.CVC>
//
// A source may name a "base" file (relative to itself) whose members it
// inherits; objects merge member by member, anything else is replaced.
// Lengths are numbers in 1/2400 inch or texts with a unit: "8.5in", "210mm".
// Every value is checked against the format; any fault stops the build.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "models/modcap_source.h"
#include "platform/win/file_util.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: modcapc <source.json> <output.CVC>\n");
    return 2;
  }
  std::vector<uint8_t> bytes;
  std::string why;
  if (!modcap::CompileSource(argv[1], modcap::ReadSourceFile, &bytes, &why)) {
    std::fprintf(stderr, "modcapc: %s: %s\n", argv[1], why.c_str());
    return 1;
  }
  const std::string_view file(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!win::Ok(win::WriteFileAtomic(argv[2], file, &why))) {
    std::fprintf(stderr, "modcapc: %s: cannot write %s: %s\n", argv[1], argv[2], why.c_str());
    return 1;
  }
  return 0;
}
