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
#include "platform/win/command_line.h"
#include "platform/win/file_util.h"

int main(int argc, char** argv) {
  std::string source, output;
  CLI::App app{"Compiles a model's capability source (JSON) into its capability file.", "modcapc"};
  app.add_option("SOURCE", source, "the capability source (.json)")->required();
  app.add_option("OUTPUT", output, "the capability file to write (.CVC)")->required();
  app.footer("Exit codes: 0 when the capability file was written, 1 when the source cannot be read or is\n"
             "wrong (named with the reason) or the file cannot be written, 2 for a command line it does not take.");
  if (const int status = win::ParseCommandLine(app, argc, argv); status >= 0) return status;
  std::vector<uint8_t> bytes;
  std::string why;
  if (!modcap::CompileSource(source, modcap::ReadSourceFile, &bytes, &why)) {
    std::fprintf(stderr, "modcapc: %s: %s\n", source.c_str(), why.c_str());
    return 1;
  }
  const std::string_view file(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!win::Ok(win::WriteFileAtomic(output, file, &why))) {
    std::fprintf(stderr, "modcapc: %s: cannot write %s: %s\n", source.c_str(), output.c_str(), why.c_str());
    return 1;
  }
  return 0;
}
