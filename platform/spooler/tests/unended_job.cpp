// Starts a job of the packet stream on the printer named by its argument,
// writes one block and returns without ending it: the spooler's end must
// cancel and join the job's runner. With a second argument "hang" it waits
// in the middle of the job until it is killed; with "wait" it starts a RAW
// job, says its id and waits, before its first write, until it is killed;
// with "hold" it starts a RAW job, writes one block (its port's turn taken),
// says its id and waits until it is killed.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/spooler/job_calls.h"
#include "platform/spooler/printer_calls.h"
#include "platform/win/text.h"

int main(int argc, char** argv) {
  const std::string mode = argc == 3 ? argv[2] : "";
  if (argc != 2 && !(argc == 3 && (mode == "hang" || mode == "wait" || mode == "hold"))) return 2;
  const std::u16string printer = win::FromUtf8(argv[1]);
  spl::HANDLE h = nullptr;
  if (!spl::OpenPrinterW(printer.c_str(), &h, nullptr)) return 1;
  if (mode == "wait" || mode == "hold") {
    spl::DOC_INFO_1W raw{u"Never ended", nullptr, u"RAW"};
    const uint32_t id = spl::StartDocPrinterW(h, 1, reinterpret_cast<const uint8_t*>(&raw));
    if (id == 0) return 1;
    uint32_t written = 0;
    if (mode == "hold" && !spl::WritePrinter(h, "abc", 3, &written)) return 1;
    std::printf("%u\n", id);
    std::fflush(stdout);
    for (;;) ::pause();
  }
  spl::DOC_INFO_1W info{u"Unended", nullptr, spl::kKernelStreamDatatype.data()};
  const uint32_t id = spl::StartDocPrinterW(h, 1, reinterpret_cast<const uint8_t*>(&info));
  uint32_t written = 0;
  if (id == 0 || !spl::WritePrinter(h, "abc", 3, &written)) return 1;
  std::printf("%u\n", id);
  std::fflush(stdout);
  if (argc == 3)
    for (;;) ::pause();
  return 0;
}
