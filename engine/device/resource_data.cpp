/*
 * Fetches a resource's bytes from a .res file in the drivers directory, trying the named module
 * first and RESPACK second; a missing file, a failed load and an absent entry all count as a miss.
 */
#include "engine/device/resource_data.h"

#include <memory>

#include "platform/win/module.h"
#include "platform/win/resource_file.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace {

constexpr int32_t kResourceMissing = -8;

bool FindIn(const char16_t* module_file, uint32_t type, uint32_t id, std::vector<uint8_t>* out) {
  if (!module_file) return false;
  const std::string stem = win::Module::Stem(module_file);
  if (stem.empty()) return false;
  const win::fs::path file = win::ResolveNoCase(win::DriversDir(), win::FromUtf8(stem + ".res"));
  if (file.empty()) return false;
  std::unique_ptr<win::ResourceTable> table;
  if (win::ResourceTable::Load(file, &table) != win::Status::Ok || !table) return false;
  const auto bytes = table->Find(type, id);
  if (!bytes) return false;
  // Copied out while the local table is still alive.
  out->assign(bytes->begin(), bytes->end());
  return true;
}

}  // namespace

int32_t LoadBackEndResource(const char16_t* module_file, uint32_t type, uint32_t id, std::vector<uint8_t>* out) {
  // Cleared first, so a miss leaves an empty vector and not an earlier call's bytes.
  out->clear();
  if (FindIn(module_file, type, id, out) || FindIn(u"RESPACK.DLL", type, id, out)) return 0;
  return kResourceMissing;
}
