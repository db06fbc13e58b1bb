// The status monitor of a print server telling a computer that its job is
// done, for the tests of the monitors that wait for that word:
//   watcher_net_done PRINTER PORT MODEL OUT
// Run in the computer's runtime root (BREVANT_ROOT), on its LAN. It sends
// the listener of MODEL's printers a job-done notice (kind 4) for the job
// tag of the root's computer and user, naming PRINTER and PORT as that
// computer knows them, once a second until OUT.stop appears (or 120 s), so
// that a listener that comes up late still hears it. It writes "ready" to
// OUT once its name is on the network.
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "engine/job_id.h"
#include "monitor/monitor.h"
#include "platform/netbios/netbios.h"
#include "platform/win/identity.h"
#include "platform/win/text.h"
#include "watcher/lib/remote_status.h"

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const std::string printer = argv[1], port = argv[2], out = argv[4];
  const int model = Monitor::MonGetPrinterIndexAndCVC(win::FromUtf8(argv[3]).c_str(), nullptr, 0);
  if (model < 0 || model >= 254) return 3;

  // The root's job tag, as its status monitor builds its own.
  const std::u16string who = win::ComputerName() + win::UserName();
  char id[64] = {};
  const int32_t n = GenerateJobID(id, who.c_str(), static_cast<uint32_t>(who.size()), u"", nullptr);
  if (n <= 8) return 4;
  RemoteNotice notice;
  notice.code = kNoErrorCode;
  notice.jobId = "00000001" + std::string(id + 8, static_cast<size_t>(n - 8));
  const auto record = BuildRemoteStatusRecord(0, kRemoteJobDone, printer, port, EncodeNotice(notice));

  nb::NCB reset{};
  reset.ncb_command = nb::NCBRESET;
  nb::NCB add{};
  add.ncb_command = nb::NCBADDGRNAME;
  std::memcpy(add.ncb_name, "JOB DONE SENDER ", nb::kNameLength);
  if (nb::Netbios(&reset) != nb::NRC_GOODRET || nb::Netbios(&add) != nb::NRC_GOODRET) return 5;
  std::ofstream(out) << "ready\n";
  const auto listener = StatusNetName(static_cast<uint16_t>(model), true);
  const std::filesystem::path stop = out + ".stop";
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!std::filesystem::exists(stop) && std::chrono::steady_clock::now() < end) {
    nb::NCB send{};
    send.ncb_command = nb::NCBDGSEND;
    send.ncb_num = add.ncb_num;
    send.ncb_buffer = const_cast<uint8_t*>(record.data());
    send.ncb_length = static_cast<uint16_t>(record.size());
    std::memcpy(send.ncb_callname, listener.data(), nb::kNameLength);
    if (nb::Netbios(&send) != nb::NRC_GOODRET) return 6;
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  return 0;
}
