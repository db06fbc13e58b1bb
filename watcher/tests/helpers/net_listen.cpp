// One more holder of a status monitor's network name, for the network
// tests: it hears every datagram the LAN sends to that name and counts the
// status records of each kind.
//   watcher_net_listen LAN NAME OUT
// NAME is the 16-character name; the counts go to OUT as "kind count"
// lines, rewritten whenever one changes. It ends when OUT.stop appears, or
// after 120 s.
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "platform/netbios/netbios.h"
#include "watcher/lib/remote_status.h"

int main(int argc, char** argv) {
  if (argc != 4 || std::strlen(argv[2]) != nb::kNameLength) return 2;
  ::setenv("BREVANT_LAN", argv[1], 1);
  const std::filesystem::path out = argv[3], stop = std::string(argv[3]) + ".stop";
  nb::NCB reset{};
  reset.ncb_command = nb::NCBRESET;
  nb::NCB add{};
  add.ncb_command = nb::NCBADDGRNAME;
  std::memcpy(add.ncb_name, argv[2], nb::kNameLength);
  if (nb::Netbios(&reset) != nb::NRC_GOODRET || nb::Netbios(&add) != nb::NRC_GOODRET) return 3;
  // Several receives stand armed, so that none comes while all are taken.
  constexpr int kReceives = 8;
  nb::NCB receive[kReceives];
  static uint8_t buffers[kReceives][1024];
  auto arm = [&](int i) {
    receive[i] = {};
    receive[i].ncb_command = nb::NCBDGRECV | nb::kAsync;
    receive[i].ncb_num = add.ncb_num;
    receive[i].ncb_buffer = buffers[i];
    receive[i].ncb_length = sizeof buffers[i];
    return nb::Netbios(&receive[i]) == nb::NRC_GOODRET;  // accepted: it completes later
  };
  for (int i = 0; i < kReceives; ++i)
    if (!arm(i)) return 4;
  std::ofstream(out) << "ready\n";
  std::map<uint16_t, int> counts;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (bool last = false; !last;) {
    // A datagram taken before the stop mark is counted too.
    last = std::filesystem::exists(stop) || std::chrono::steady_clock::now() >= end;
    bool changed = false;
    for (int i = 0; i < kReceives; ++i) {
      if (nb::NcbCmdCplt(receive[i]) == nb::NRC_PENDING) continue;
      RemoteStatusRecord status;
      if (nb::NcbRetcode(receive[i]) == nb::NRC_GOODRET &&
          ParseRemoteStatusRecord(buffers[i], receive[i].ncb_length, &status)) {
        ++counts[status.kind];
        changed = true;
      }
      if (!arm(i)) return 5;
    }
    if (changed) {
      std::ofstream o(out);
      for (const auto& [kind, n] : counts) o << kind << " " << n << "\n";
    }
    if (!last) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return 0;
}
