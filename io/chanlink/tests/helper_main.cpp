// A second process of the CHANLINK tests.
//   attach OUTFILE      attaches, writes "<attach count> <LPT1 channels in use>
//                       <LPT1 link up> <psid of LPT1 slot 0>" to OUTFILE, and
//                       detaches once OUTFILE.close exists
//   hold MUTEX OUTFILE  holds the named mutex, writes OUTFILE, and lets it go
//                       once OUTFILE.close exists
//   poll OUTFILE        attaches, takes LPT1's port handle and polls until a
//                       poll processed a packet; writes "polled" or "idle"
// Either ends after 20 s when nobody asks it to.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "io/chanlink/chanlink_exports.h"
#include "io/chanlink/state.h"
#include "platform/win/named_mutex.h"
#include "platform/win/text.h"

namespace {

void Publish(const std::string& out, const std::string& text) {
  std::ofstream(out + ".tmp") << text << "\n";
  std::rename((out + ".tmp").c_str(), out.c_str());
}

void AwaitClose(const std::string& out) {
  for (int i = 0; i < 10000 && !std::filesystem::exists(out + ".close"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "attach") == 0) {
    if (!chanlink::Attach()) return 3;
    uint32_t psid = 0;
    {
      chanlink::PortLock lock(0);
      chanlink::Locked<chanlink::ChannelHead> c = chanlink::LockChannel(0, 0);
      if (c) psid = c->bPsid;
    }
    const chanlink::PerPortInfo& lpt1 = chanlink::State().ports[0];
    Publish(argv[2], std::to_string(chanlink::State().global->dwMlcAttachCount) + " " +
                         std::to_string(lpt1.bChannelsUsed) + " " + std::to_string(lpt1.fMlcInitDone) + " " +
                         std::to_string(psid));
    AwaitClose(argv[2]);
    chanlink::Detach();
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "poll") == 0) {
    if (!chanlink::Attach() || !MLCGetPortHandle(0)) return 3;
    // Data the printer sends comes on its own thread: a loaded machine may
    // run it late.
    bool polled = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(polled = MLCPollChannels(0) == 1) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Publish(argv[2], polled ? "polled" : "idle");
    AwaitClose(argv[2]);
    chanlink::Detach();
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "hold") == 0) {
    win::NamedMutex m(win::FromUtf8(argv[2]));
    if (!m.valid() || m.Acquire(1000) != win::Status::Ok) return 3;
    Publish(argv[3], "held");
    AwaitClose(argv[3]);
    m.Release();
    return 0;
  }
  return 2;
}
