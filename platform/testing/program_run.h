#pragma once
// Runs a program of the build as a person would, with its memory bounded,
// so that a test sees how it ends on bad input: a message and an exit
// code, never a crash or a runaway allocation.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

struct ProgramRun {
  int exit_code = -1;  // 128 + signal for a program that was killed
  bool timed_out = false;
  std::string out;  // what it wrote on standard output
  std::string err;  // ... and on standard error
};

// `program` with `args` (argv[0] is the program's file name), standard input
// from /dev/null, in at most `memory_mb` of memory: an address-space limit,
// or, in a build with AddressSanitizer (which reserves address space of its
// own), the sanitizer's limits on one allocation and on resident memory.
// Killed after `timeout_ms`, or, for a program that goes on after it said
// something, once its standard output holds `until_out` (not empty):
// timed_out then tells that it still ran.
ProgramRun RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                      size_t memory_mb = 512, int timeout_ms = 60000, const std::string& until_out = {});

}  // namespace testing_support
