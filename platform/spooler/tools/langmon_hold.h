#pragma once
// While langmon writes to the plain port, its printer may hold the job for
// a person to clear a fault: the port stack's write then waits inside one
// call, for up to the port's write time-out. The writers waiting for the
// port's turn count such a hold as progress, as they count it for a
// spooler job the printer holds, so a watch looks at the printer while a
// write is under way and tells them.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/spooler/port_turn.h"

namespace langmon {

class HoldWatch {
 public:
  // Watches the printer on `port` ("LPT1") for the turn's holder until
  // destroyed.
  HoldWatch(spl::PortTurn& turn, std::u16string port);
  ~HoldWatch();
  HoldWatch(const HoldWatch&) = delete;
  HoldWatch& operator=(const HoldWatch&) = delete;

 private:
  void Run();

  spl::PortTurn& turn_;
  const std::u16string port_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace langmon
