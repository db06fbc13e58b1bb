// A computer of its own for the tests: another runtime root on a LAN
// folder.
//   recv ROOT LAN NAME GROUP BUFLEN WAITMS OUT READY
//     adds NAME (as a group name when GROUP is 1), posts one receive of
//     BUFLEN bytes, writes READY, and writes "<code> <length> <data>" to OUT
//     when it completes, or "none" after WAITMS.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/netbios/netbios.h"

using namespace nb;

namespace {

void SetName(UCHAR* field, const std::string& name) {
  std::memset(field, ' ', kNameLength);
  std::memcpy(field, name.data(), std::min<size_t>(name.size(), kNameLength));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 10 || std::string(argv[1]) != "recv") return 2;
  ::setenv("BREVANT_ROOT", argv[2], 1);
  ::setenv("BREVANT_LAN", argv[3], 1);
  NCB reset{};
  reset.ncb_command = NCBRESET;
  reset.ncb_callname[2] = 12;
  if (Netbios(&reset) != NRC_GOODRET) return 3;
  NCB add{};
  add.ncb_command = std::atoi(argv[5]) ? NCBADDGRNAME : NCBADDNAME;
  SetName(add.ncb_name, argv[4]);
  if (Netbios(&add) != NRC_GOODRET) return 4;
  std::vector<UCHAR> buffer(std::atoi(argv[6]));
  NCB recv{};
  recv.ncb_command = NCBDGRECV | kAsync;
  recv.ncb_num = add.ncb_num;
  recv.ncb_buffer = buffer.data();
  recv.ncb_length = static_cast<WORD>(buffer.size());
  Netbios(&recv);
  std::ofstream(argv[9]) << "ready\n";
  for (int waited = 0; NcbCmdCplt(recv) == NRC_PENDING && waited < std::atoi(argv[7]); waited += 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::ofstream out(argv[8]);
  if (NcbCmdCplt(recv) == NRC_PENDING) {
    out << "none\n";
  } else {
    out << int(NcbRetcode(recv)) << " " << recv.ncb_length << " "
        << std::string(reinterpret_cast<char*>(buffer.data()), recv.ncb_length) << "\n";
  }
  return 0;
}
