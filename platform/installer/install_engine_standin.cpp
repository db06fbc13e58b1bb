// A stand-in for the install engine that setup starts: it records its
// argument vector and its working folder in the runtime root's file
// "installer/engine-run", one line each (the folder first), and ends.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/win/file_util.h"
#include "platform/win/root.h"

int main(int argc, char** argv) {
  std::error_code ec;
  std::string record = std::filesystem::current_path(ec).string() + "\n";
  for (int i = 0; i < argc; ++i) record += std::string(argv[i]) + "\n";
  return win::Ok(win::WriteFileAtomic(win::RootFolder("installer") / "engine-run", record)) ? 0 : 1;
}
