// A process that holds a port handle for the duplication tests.
//   hold PORT OUTFILE   opens \\.\PORT, writes the handle's value and the
//                       process id to OUTFILE, then waits to be killed
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/parport/port_calls.h"
#include "platform/win/text.h"

int main(int argc, char** argv) {
  if (argc != 4 || std::strcmp(argv[1], "hold") != 0) return 2;
  const std::u16string name = u"\\\\.\\" + win::FromUtf8(argv[2]);
  const par::Handle h = par::CreateFileW(name.c_str(), par::kGenericRead | par::kGenericWrite, par::kFileShareRead,
                                         nullptr, par::kOpenAlways, par::kFileAttributeNormal, 0);
  if (h == par::kInvalidHandle) return 3;
  {
    std::ofstream out(std::string(argv[3]) + ".tmp");
    out << h << " " << par::GetCurrentProcessId() << "\n";
  }
  std::rename((std::string(argv[3]) + ".tmp").c_str(), argv[3]);
  std::this_thread::sleep_for(std::chrono::seconds(60));  // bounded: killed long before
  return 0;
}
