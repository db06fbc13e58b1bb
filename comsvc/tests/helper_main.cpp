// Started by the process tests: writes its arguments after the first, one a
// line, to the file named by the first.
#include <fstream>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::ofstream tmp(std::string(argv[1]) + ".tmp");
  for (int i = 2; i < argc; ++i) tmp << argv[i] << '\n';
  tmp.close();
  std::rename((std::string(argv[1]) + ".tmp").c_str(), argv[1]);
  return 0;
}
