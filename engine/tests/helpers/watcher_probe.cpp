// Stands in for the status monitor program: records the arguments it was
// started with, one per line, in <root>/watcher-runs/<pid>.args, written
// whole so that a reader never sees half a file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* root = std::getenv("BREVANT_ROOT");
  if (!root) return 1;
  const std::string dir = std::string(root) + "/watcher-runs";
  ::mkdir(dir.c_str(), 0755);
  const std::string name = dir + "/" + std::to_string(::getpid());
  std::FILE* f = std::fopen((name + ".tmp").c_str(), "w");
  if (!f) return 1;
  for (int i = 0; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
  std::fclose(f);
  return std::rename((name + ".tmp").c_str(), (name + ".args").c_str()) == 0 ? 0 : 1;
}
