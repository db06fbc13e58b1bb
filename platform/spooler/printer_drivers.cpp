/*
 * Stores printer drivers as registry keys and tells a driver's configuration module when a printer
 * is added. RegisterPrinterDriver writes a driver's two values, DriverConfigModule reads the
 * module name back, and InitializePrinter loads that module, calls its DrvPrinterEvent and turns
 * the answer into an error value. A driver with no module registered gets no event, and
 * InitializePrinter still succeeds.
 */
#include "platform/spooler/printer_drivers.h"

#include "platform/spooler/driver_ui.h"
#include "platform/spooler/job_calls.h"
#include "platform/spooler/printer_calls.h"
#include "platform/win/module.h"
#include "platform/win/registry.h"

namespace spl {

namespace {

constexpr std::u16string_view kMachine = u"HKEY_LOCAL_MACHINE";

std::u16string DriverKey(std::u16string_view driver) { return std::u16string(kDriversKey) + u"\\" + std::u16string(driver); }

// The flag of an event sent where no user can be asked anything.
constexpr uint32_t kPrinterEventFlagNoUi = 0x1;

using DrvPrinterEventFn = BOOL (*)(const char16_t* printer, int32_t event, uint32_t flags, intptr_t param);

}  // namespace

uint32_t RegisterPrinterDriver(std::u16string_view driver, std::u16string_view kernel_module,
                               std::u16string_view config_module) {
  // DriverKey appends the name as it stands, so a backslash in it would name a deeper key instead
  // of one key per driver.
  if (driver.empty() || driver.find(u'\\') != std::u16string_view::npos) return ERROR_INVALID_PARAMETER;
  const std::u16string key = DriverKey(driver);
  const bool ok =
      win::Ok(win::Registry::SetValue(kMachine, key, u"Driver", win::RegValue::Text(std::u16string(kernel_module)))) &&
      win::Ok(win::Registry::SetValue(kMachine, key, u"Configuration File",
                                      win::RegValue::Text(std::u16string(config_module))));
  return ok ? uint32_t(ERROR_SUCCESS) : uint32_t(ERROR_CANTWRITE);
}

std::u16string DriverConfigModule(std::u16string_view driver) {
  if (driver.empty() || driver.find(u'\\') != std::u16string_view::npos) return {};
  const auto value = win::Registry::GetValue(kMachine, DriverKey(driver), u"Configuration File");
  // A value that is not text counts as no module, so InitializePrinter sends nothing for it.
  return value && value->type == win::RegType::Sz ? value->text : std::u16string();
}

uint32_t InitializePrinter(std::u16string_view printer, std::u16string_view driver) {
  const std::u16string module_name = DriverConfigModule(driver);
  if (module_name.empty()) return ERROR_SUCCESS;
  // Only a plain module name: the loader looks in the printer-driver
  // directory and nowhere else.
  win::Module* module = nullptr;
  if (win::Module::Stem(module_name).empty() || !win::Ok(win::Module::Load(module_name, &module)))
    return ERROR_UNKNOWN_PRINTER_DRIVER;
  uint32_t result = ERROR_UNKNOWN_PRINTER_DRIVER;
  if (auto event = reinterpret_cast<DrvPrinterEventFn>(module->Symbol("DrvPrinterEvent"))) {
    const std::u16string name(printer);
    // Cleared first, so that an error left on this thread by an earlier call is not taken for the
    // driver's reason.
    SetLastError(ERROR_SUCCESS);
    const bool accepted = event(name.c_str(), PRINTER_EVENT_INITIALIZE, kPrinterEventFlagNoUi, 0) != 0;
    // A driver that says why it refused the printer is heard.
    const uint32_t why = accepted ? uint32_t(ERROR_SUCCESS) : GetLastError();
    // A refusal with last error 5 answers 5; a refusal that leaves it 0 answers ERROR_GEN_FAILURE,
    // so a refusal never looks like success.
    result = accepted ? uint32_t(ERROR_SUCCESS) : why != ERROR_SUCCESS ? why : uint32_t(ERROR_GEN_FAILURE);
  }
  // Reached with or without the symbol, which pairs each successful Load with one Free.
  win::Module::Free(module);
  return result;
}

}  // namespace spl
