#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/win/export.h"
#include "platform/win/resource_file.h"
#include "platform/win/status.h"

namespace win {

namespace fs = std::filesystem;

// A module loaded by name. "DOTSCRN.DLL" is matched without case and without
// its extension, in the printer-driver directory only, to "libdotscrn.so"
// (code) and "dotscrn.res" (resources); either may be missing but not both.
// Modules are counted: loading one twice gives the same module.
class WIN_API Module {
 public:
  // NotFound when no file answers the name, BadFormat when the code or the
  // resources cannot be loaded, Refused when the runtime root is refused
  // (EnsureRuntimeRoot).
  static Status Load(std::u16string_view name, Module** out);
  // For a tool of the build that runs without a runtime root: Load takes
  // modules from `folder`, its build's printer-driver folder beside it
  // (BuildDriverFolder), in place of the root's, and makes and checks no
  // root. The folder is trusted as the program itself is, which lies
  // beside it. For the whole process; an empty path goes back to the root.
  static void TakeModulesFrom(const fs::path& folder);
  // A module of a given folder, for the installer's libraries that lie in
  // a folder of a drive: the file of that name (matched without case),
  // else "lib<name>.so", with "<name>.res" beside it. A file that is a
  // resource module file stands for the module's resources alone. Only
  // folders below the runtime root's drives are searched (Refused
  // otherwise).
  static Status LoadFrom(const fs::path& folder, std::u16string_view file, Module** out);
  static void Free(Module* m);
  // How many loads of the module this name stands for are outstanding in
  // this process; 0 when it is not loaded.
  static int LoadCount(std::u16string_view name);

  // The export table first, then the dynamic symbols; null when absent.
  void* Symbol(const char* name) const;
  // The entry of export ordinal n: the export table's name "#n".
  void* Ordinal(uint32_t n) const;
  // The loaded module that the name stands for, without taking a count;
  // null when none is loaded.
  static Module* Find(std::u16string_view name);
  const ResourceTable* resources() const { return resources_.get(); }
  const fs::path& path() const { return path_; }

  // The base name a module name stands for ("RESPACK.DLL" -> "respack");
  // empty for a name that is no plain module name.
  static std::string Stem(std::u16string_view name);

  struct Impl;
  ~Module();

 private:
  static Status LoadFiles(const fs::path& code, const fs::path& res, Module** out);
  Module() = default;
  void* handle_ = nullptr;
  std::unique_ptr<ResourceTable> resources_;
  fs::path path_;
  int refs_ = 0;
  friend struct Impl;
};

}  // namespace win
