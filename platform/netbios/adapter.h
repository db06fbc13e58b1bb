#pragma once
// The process's one adapter: its name table, the receives that wait for a
// datagram, the asynchronous commands still to run, and the service thread
// that runs them and takes the LAN's datagrams.
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/netbios/frame.h"
#include "platform/netbios/lan.h"
#include "platform/netbios/netbios.h"

namespace nb::detail {

class Adapter {
 public:
  static Adapter& Get();

  UCHAR Submit(NCB* ncb);

  void DropFrames(int n);
  void DuplicateFrames(int n);
  void ForceCompletion(UCHAR command, UCHAR code);
  void SetSizeLimit(WORD bytes);
  void ClearFaults();

 private:
  struct NameEntry {
    wire::Name name{};
    UCHAR num = 0;
  };
  struct Forced {
    UCHAR command = 0, code = 0;
  };

  Adapter() = default;
  // Binds the adapter to the current LAN folder when it is not bound there.
  void Bind();
  void StartThread();
  void StopThread();
  void ServiceLoop();
  void TakeFrames();
  void Deliver(const wire::Frame& f);
  bool PortListed(uint16_t port);

  // Under m_.
  UCHAR Run(NCB* ncb);
  UCHAR AddName(NCB* ncb);
  UCHAR DeleteName(NCB* ncb);
  UCHAR Reset(NCB* ncb);
  UCHAR Send(NCB* ncb);
  UCHAR Cancel(NCB* ncb);
  bool Forget(NCB* ncb);  // drops it from the queue and the waiting receives
  bool TakeForced(UCHAR command, UCHAR* code);
  void CompleteWaiting(UCHAR code);
  void Complete(NCB* ncb, UCHAR code);
  const NameEntry* FindName(const uint8_t* name) const;
  const NameEntry* FindNum(UCHAR num) const;

  std::mutex m_;
  std::condition_variable done_;
  std::filesystem::path folder_;
  int fd_ = -1, wake_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::thread thread_;
  bool stopping_ = false;

  std::vector<NameEntry> names_;
  size_t max_names_ = kDefaultNames;
  std::deque<NCB*> queue_;    // asynchronous commands to run
  std::deque<NCB*> waiting_;  // receives without a datagram yet
  std::vector<lan::Entry> known_;  // the adapters last listed

  int drop_ = 0, duplicate_ = 0;
  std::optional<Forced> forced_;
  WORD limit_ = 1024;
};

}  // namespace nb::detail
