// The status monitors' instance area "WATCHERInst" as another process may
// have left it: any bytes in the shared memory, then the starter's and the
// monitor's calls on it. Every call stays inside the area and every text
// read out of it inside its field.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_files.h"
#include "watcher/lib/instance_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using Table = MonitorInstanceTable;
  static const fuzz::ScratchRoot root("fuzz-monitor-instances-");
  {
    // The area exists and is its size; the input is what another process wrote into it.
    Table make([](uint32_t) { return true; });
  }
  const std::string area = (std::filesystem::path(root.path()) / "run" / "shm" / "WATCHERInst").string();
  std::string bytes(Table::kSize, '\0');
  for (size_t i = 0; i < size && i < Table::kSize; ++i) bytes[i] = static_cast<char>(data[i]);
  fuzz::WriteInput(area, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());

  // Odd windows are gone: opening the table clears their slots.
  Table table([](uint32_t window) { return window % 2 == 0; });
  if (!table.Valid()) return 0;
  for (int k = 0; k < Table::kSlots; ++k) {
    const Table::Slot s = table.Read(k);
    if (s.port.size() > Table::kPortChars || s.printer.size() > Table::kPrinterChars) __builtin_trap();
    if (s.window % 2 != 0) __builtin_trap();
  }
  table.Count();
  const uint16_t model = size > 0 ? data[0] : 1;
  int slot = table.Find(model);
  if (slot < -1 || slot >= Table::kSlots) __builtin_trap();
  if (slot < 0) slot = table.Register(2, model, size > 1 && (data[1] & 1));
  if (slot >= Table::kSlots || slot < -2) __builtin_trap();
  table.Windows();
  if (slot >= 0) {
    table.SetRequest(slot, std::u16string(300, u'p'), u"Office");
    std::u16string port, printer;
    if (!table.TakeRequest(slot, &port, &printer) || port.size() > Table::kPortChars) __builtin_trap();
    table.FreeUnlessPending(slot);
    table.Free(slot);
  }
  return 0;
}
