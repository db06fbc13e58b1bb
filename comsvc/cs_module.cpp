/*
 * Wraps the platform layer's module, process and resource calls and turns their results into the
 * common services' error codes. A caller loads a module, asks it for entry points or resources,
 * and frees it last. Out parameters hold null or 0 after a failure, so an old value is not
 * mistaken for a result.
 */
#include "comsvc/cs_module.h"

#include "platform/win/module.h"
#include "platform/win/detached_start.h"
#include "platform/win/process.h"
#include "platform/win/text.h"

int32_t CSLoadLibrary(const char16_t* name, CSModule* out) {
  if (!out) return kCSErrBadArg;
  *out = nullptr;
  if (!name) return kCSErrLoadLibrary;
  return win::Ok(win::Module::Load(name, out)) ? kCSOk : kCSErrLoadLibrary;
}

int32_t CSGetProcAddress(CSModule module, const char* name, void** entry) {
  if (!entry) return kCSErrBadArg;
  *entry = module ? module->Symbol(name) : nullptr;
  return *entry ? kCSOk : kCSErrGetProcAddress;
}

int32_t CSFreeLibrary(CSModule module) {
  if (!module) return kCSErrBadArg;
  win::Module::Free(module);
  return kCSOk;
}

int32_t CSCreateProcess(const std::vector<std::u16string>& argv, int32_t show, int32_t reserved) {
  return CSCreateProcess(argv, show, reserved, nullptr);
}

int32_t CSCreateProcess(const std::vector<std::u16string>& argv, int32_t show, int32_t, uint32_t* process_id) {
  if (process_id) *process_id = 0;
  if (argv.empty()) return kCSErrBadArg;
  win::fs::path program = win::FindProgram(argv[0]);
  if (program.empty()) return kCSErrRefused;
  std::vector<std::string> args;
  // argv[0] is passed on as the caller wrote it, while the program that runs is the path
  // FindProgram made of it.
  for (const auto& a : argv) args.push_back(win::ToUtf8(a));
  // The program runs on by itself: it keeps none of this process's
  // standard streams.
  pid_t pid = 0;
  if (!win::Ok(win::StartDetached(program, args, show >= 0 ? show : -1, &pid))) return kCSErrRefused;
  if (process_id) *process_id = static_cast<uint32_t>(pid);
  return kCSOk;
}

CSResource CSFindResource(CSModule module, uint32_t id, uint32_t type) {
  if (!module || !module->resources()) return nullptr;
  return module->resources()->FindEntry(type, id);
}

uint32_t CSSizeofResource(CSModule, CSResource res) { return res ? res->size : 0; }
// Finding a resource already yields the entry with its size and data, so loading hands back the
// same pointer, and unlocking and freeing do nothing.
CSResource CSLoadResource(CSModule, CSResource res) { return res; }
const void* CSLockResource(CSResource res) { return res ? res->data : nullptr; }
void CSUnlockResource(CSResource) {}
void CSFreeResource(CSResource) {}
