#pragma once
#include "platform/kgre/export.h"
#include "platform/kgre/spool.h"
#include "platform/spooler/spooler_types.h"

namespace kgre {

// The spooler handle of a device printing into a spooler job: a printer
// handle on which a document of the kernel module's packet stream has been
// started. Each EngWritePrinter is one WritePrinter of the job and answers
// what the job's user-mode driver answered the block; printer data values
// are the printer's; the page marks are the job's.
class KGRE_API SpoolerJobSink : public SpoolSink {
 public:
  explicit SpoolerJobSink(spl::HANDLE printer) : printer_(printer) {}
  BOOL Write(const void* data, uint32_t bytes, uint32_t* written) override;
  bool PrinterData(const std::u16string& name, std::vector<uint8_t>* value) override;
  BOOL StartPage() override;
  BOOL EndPage() override;

 private:
  spl::HANDLE printer_;
};

}  // namespace kgre
