// A stand-in post-installation program for DRVSHIM's tests: appends its
// arguments, one to a line, then its working folder and the show state it
// was started with, to postinst.log in the runtime root.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win/process.h"

int main(int argc, char** argv) {
  const char* root = std::getenv("BREVANT_ROOT");
  if (!root) return 2;
  FILE* f = std::fopen((std::string(root) + "/postinst.log").c_str(), "a");
  if (!f) return 3;
  for (int i = 0; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
  char here[4096];
  std::fprintf(f, "in %s\nshow %d\n--\n", getcwd(here, sizeof here) ? here : "?", win::StartShowCommand());
  return std::fclose(f) == 0 ? 0 : 4;
}
