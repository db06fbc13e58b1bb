// A process that opens a port through PORTLINK for the shared-handle tests.
//   open PORT VALUE OUTFILE   opens PORT with the bidirectional VALUE,
//                             writes "<handle> <pid>" to OUTFILE (0 when
//                             the open failed), then closes the port and
//                             ends once OUTFILE.close exists (or is killed)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "io/portlink/vcomm_exports.h"
#include "platform/win/text.h"

int main(int argc, char** argv) {
  if (argc != 5 || std::strcmp(argv[1], "open") != 0) return 2;
  const std::u16string port = win::FromUtf8(argv[2]);
  const uint32_t h = VCOMM_OpenCommW(port.c_str(), std::atoi(argv[3]));
  const std::string out = argv[4];
  {
    std::ofstream f(out + ".tmp");
    f << h << " " << ::getpid() << "\n";
  }
  std::rename((out + ".tmp").c_str(), out.c_str());
  for (int i = 0; i < 30000 && !std::filesystem::exists(out + ".close"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (h) VCOMM_CloseComm(h);
  std::ofstream(out + ".closed") << "closed";
  return h ? 0 : 3;
}
