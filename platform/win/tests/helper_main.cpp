// A program that the platform tests start as a separate process.
//   args OUTFILE ARG...        writes each argument, NUL-terminated, to OUTFILE
//   hold-mutex NAME READYFILE  takes the named mutex, writes READYFILE, waits to be killed
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "platform/win/named_mutex.h"
#include "platform/win/text.h"

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "args") == 0) {
    std::ofstream out(argv[2], std::ios::binary);
    for (int i = 3; i < argc; ++i) out << argv[i] << '\0';
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "hold-mutex") == 0) {
    win::NamedMutex m(win::FromUtf8(argv[2]));
    if (!win::Ok(m.Acquire(5000))) return 3;
    std::ofstream(argv[3]) << "held";
    std::this_thread::sleep_for(std::chrono::seconds(60));  // bounded: killed long before
    return 0;
  }
  return 2;
}
