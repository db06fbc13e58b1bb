/*
 * Carries bytes to a simulated printer on a parallel port through the par device calls and reads
 * back what the printer says about itself. Open hands out a writer that owns one device handle
 * until its destructor closes it, and Write and DeviceId both work on that handle. PrinterHoldsFor
 * joins the parts: it opens a writer just for the question, fetches the ID text and lets
 * StatusCondition pick out the words.
 */
#include "platform/spooler/port_writer.h"

#include <filesystem>

#include "platform/parport/device.h"
#include "platform/parport/port_calls.h"
#include "platform/win/last_error.h"
#include "platform/win/text.h"

namespace spl {

namespace {

// The device name of a parallel port ("\\.\LPT1"); empty for another port.
std::u16string DeviceName(std::u16string_view port) {
  if (!port.empty() && port.back() == u':') port.remove_suffix(1);
  // Four characters must remain once the colon is gone: "LPT1:" and "lpt1" pass, "LPT10" and
  // "COM1" give an empty name.
  if (port.size() != 4 || !win::EqualsNoCase(port.substr(0, 3), u"LPT")) return {};
  return u"\\\\.\\" + std::u16string(port);
}

}  // namespace

bool PortWriter::Serves(std::u16string_view port) {
  const std::u16string name = DeviceName(port);
  const std::string key = name.empty() ? std::string() : par::DeviceKey(name);
  std::error_code ec;
  // With the error_code overload a file system failure does not throw but counts as a port nobody
  // serves.
  return !key.empty() && std::filesystem::exists(par::DeviceSocketPath(key), ec);
}

std::unique_ptr<PortWriter> PortWriter::Open(std::u16string_view port) {
  if (!Serves(port)) return nullptr;
  const std::u16string name = DeviceName(port);
  const par::Handle h = par::CreateFileW(name.c_str(), par::kGenericRead | par::kGenericWrite, 0, nullptr,
                                         par::kOpenAlways, par::kFileAttributeNormal, 0);
  if (h == par::kInvalidHandle) return nullptr;
  par::CommTimeouts timeouts;
  timeouts.WriteTotalTimeoutConstant = kPortStallMs;
  par::SetCommTimeouts(h, &timeouts);
  return std::unique_ptr<PortWriter>(new PortWriter(h));
}

PortWriter::~PortWriter() { par::CloseHandle(handle_); }

bool PortWriter::Write(const uint8_t* data, uint32_t count, uint32_t* taken) {
  *taken = 0;
  if (par::WriteFile(handle_, data, count, taken, nullptr)) return true;
  // A stall is no failure: the printer holds the job and takes the rest later.
  return win::GetLastError() == win::kErrorPrinterTimeout;
}

bool PortWriter::DeviceId(std::string* text) {
  uint8_t answer[1024];
  uint32_t got = 0;
  if (!par::DeviceIoControl(handle_, par::kIoctlQueryDeviceId, nullptr, 0, answer, sizeof answer, &got, nullptr) ||
      got < 2)
    return false;
  // A 2-byte big-endian length that counts itself, then the text.
  const uint32_t length = uint32_t{answer[0]} << 8 | answer[1];
  // An answer may announce more than fitted: length 1500 with 1024 bytes got ends at 1024 and
  // yields 1022 characters. A length of 2 or less yields an empty text and still succeeds.
  const uint32_t end = length < got ? length : got;
  text->assign(reinterpret_cast<const char*>(answer) + 2, end > 2 ? end - 2 : 0);
  return true;
}

std::u16string StatusCondition(std::string_view id) {
  constexpr std::string_view kField = "VSTATUS:$";
  const size_t at = id.find(kField);
  if (at == std::string_view::npos) return {};
  // With the field at 0 this is 9 + 18 = 27.
  const size_t start = at + kField.size() + 18;  // past both values and their commas
  if (start > id.size()) return {};
  const size_t end = id.find_first_of(",;", start);
  std::u16string words;
  // Blanks, control characters and non-ASCII bytes are dropped, and nothing is added beyond 64
  // characters.
  for (char c : id.substr(start, (end == std::string_view::npos ? id.size() : end) - start))
    if (c > 0x20 && c < 0x7F && words.size() < 64) words.push_back(static_cast<char16_t>(c));
  return words;
}

std::u16string PrinterHoldsFor(std::u16string_view port) {
  const std::unique_ptr<PortWriter> asking = PortWriter::Open(port);
  std::string id;
  return asking && asking->DeviceId(&id) ? StatusCondition(id) : std::u16string();
}

}  // namespace spl
