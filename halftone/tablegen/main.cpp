// dotscrn_tables: writes the halftoning library's table resources into its
// resource module.
//
//   dotscrn_tables OUTPUT.res
#include <cstdio>
#include <string>

#include "platform/win/command_line.h"

#include "halftone/ht_tables.h"
#include "halftone/tablegen/tables.h"
#include "platform/win/file_util.h"
#include "platform/win/resource_file.h"

// Gathers the tables from their builders under their resource ids in one in-memory writer, then
// serialises and writes the module in a single step at the end, so a run that stops earlier leaves
// the output path untouched.
int main(int argc, char** argv) {
  std::string output;
  CLI::App app{"Writes the halftoning library's tables into its resource module.", "dotscrn_tables"};
  app.add_option("OUTPUT.res", output, "the resource module to write")->required();
  app.footer("Exit codes: 0 when the module was written, 1 when it cannot be written, 2 for a command line it\n"
             "does not take.");
  // A negative status means carry on; zero or above becomes the exit code, so even 0 ends the run
  // here.
  if (const int status = win::ParseCommandLine(app, argc, argv); status >= 0) return status;
  using namespace tablegen;
  win::ResourceWriter w;
  auto add = [&](uint32_t id, Bytes bytes) { w.Add(dotscrn::kTableType, id, std::move(bytes)); };
  // Taken by value so that the loop can move each table's bytes out of the map.
  auto add_all = [&](std::map<uint32_t, Bytes> tables) {
    for (auto& [id, bytes] : tables) add(id, std::move(bytes));
  };
  add(dotscrn::kResBayer, BayerMatrix());
  add(dotscrn::kResBlueNoise, BlueNoiseMatrix());
  add(dotscrn::kResSpringsTables, SpringsTables());
  add(dotscrn::kResFedTables, FedTables());
  add(dotscrn::kResInterpOffsets, InterpolationOffsets());
  // A colour map that breaks its checks exits the process with status 1 from inside this call.
  add_all(ColorMaps());
  add_all(PrintModeRecords());
  add_all(Curves());
  add_all(LevelTables());
  add(dotscrn::kResDiagSwitch, DiagnosticsSwitch());
  add(dotscrn::kResDiagPath, DiagnosticsPath());
  std::vector<uint8_t> file = w.Build();
  if (!win::Ok(win::WriteFileAtomic(output, std::string(file.begin(), file.end())))) {
    std::fprintf(stderr, "dotscrn_tables: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
