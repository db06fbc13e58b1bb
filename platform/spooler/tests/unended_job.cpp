// Starts a job of the packet stream on the printer named by its argument,
// writes one block and returns without ending it: the spooler's end must
// cancel and join the job's runner. With a second argument "hang" it waits
// in the middle of the job until it is killed.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/spooler/job_calls.h"
#include "platform/spooler/printer_calls.h"
#include "platform/win/text.h"

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 3 && std::string(argv[2]) == "hang")) return 2;
  const std::u16string printer = win::FromUtf8(argv[1]);
  spl::HANDLE h = nullptr;
  if (!spl::OpenPrinterW(printer.c_str(), &h, nullptr)) return 1;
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
