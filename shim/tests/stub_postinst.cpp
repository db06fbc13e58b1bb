// A stand-in post-installation program for DRVSHIM's tests: appends its
// arguments, one to a line, to postinst.log in the runtime root.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* root = std::getenv("BREVANT_ROOT");
  if (!root) return 2;
  FILE* f = std::fopen((std::string(root) + "/postinst.log").c_str(), "a");
  if (!f) return 3;
  for (int i = 0; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
  std::fprintf(f, "--\n");
  return std::fclose(f) == 0 ? 0 : 4;
}
