// Plays a kept job file again, record by record, as a new packet-stream
// document: the same road as the live writes that made it.
#include <optional>

#include "platform/spooler/call_result.h"
#include "platform/spooler/job_calls.h"
#include "platform/spooler/job_file.h"
#include "platform/spooler/spooler_log.h"
#include "platform/win/file_util.h"

namespace spl {

namespace {

// False once the job has been cancelled: nothing more is played.
bool PlayOne(HANDLE printer, JobFileRecord kind, std::span<const uint8_t> data) {
  uint32_t written = 0;
  const BOOL ok = kind == JobFileRecord::Block ? WritePrinter(printer, data.data(), uint32_t(data.size()), &written)
                  : kind == JobFileRecord::StartPage ? StartPagePrinter(printer)
                                                     : EndPagePrinter(printer);
  // A block the driver answers FALSE (a font query that finds no device
  // font, a drawing call it refuses) is still part of the job.
  const uint32_t e = ok ? ERROR_SUCCESS : GetLastError();
  return e != ERROR_OPERATION_ABORTED && e != ERROR_CANCELLED && e != ERROR_TIMEOUT && e != ERROR_SPL_NO_STARTDOC &&
         e != ERROR_BUSY;
}

}  // namespace

uint32_t PlayJobFile(HANDLE printer, const std::filesystem::path& file, const char16_t* document,
                     std::string* damage) {
  try {
    std::string why;
    const std::optional<std::string> bytes = win::ReadInputFile(file, kMaxJobFileBytes, &why);
    if (!bytes) {
      if (damage) *damage = "the job file cannot be read: " + why;
      return Fail(ERROR_INVALID_DATA);
    }
    return PlayJobBytes(printer, {reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()}, file.string(),
                        document, damage);
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

uint32_t PlayJobBytes(HANDLE printer, std::span<const uint8_t> bytes, const std::string& name,
                      const char16_t* document, std::string* damage) {
  try {
    JobFileReader reader(bytes);
    JobFileRecord kind = JobFileRecord::Block;
    std::span<const uint8_t> data;
    JobFileReader::Next next = reader.Read(&kind, &data);
    if (!reader.has_header()) {
      if (damage) *damage = reader.error();
      return Fail(ERROR_INVALID_DATA);
    }
    DOC_INFO_1W info{document ? document : u"Kept job", nullptr, kKernelStreamDatatype.data()};
    const uint32_t id = StartDocPrinterW(printer, 1, reinterpret_cast<const uint8_t*>(&info));
    if (id == 0) return 0;
    for (; next == JobFileReader::Next::Record; next = reader.Read(&kind, &data))
      if (!PlayOne(printer, kind, data)) break;
    if (next == JobFileReader::Next::Damaged) {
      if (damage) *damage = reader.error();
      LogJobEvent(id, "the job file \"" + name + "\" is damaged: " + reader.error() +
                          "; nothing past the damage is played and the job is cancelled");
      SetJobW(printer, id, 0, nullptr, JOB_CONTROL_CANCEL);
      EndDocPrinter(printer);
      return Fail(ERROR_INVALID_DATA);
    }
    return EndDocPrinter(printer) ? id : 0;
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

}  // namespace spl
