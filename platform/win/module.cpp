/*
 * Loads modules, each a shared library, a resource file or both, and keeps one counted object per
 * file path in a process-wide table. Load and LoadFrom find the files in different ways and meet
 * in LoadFiles, which opens them, registers the module and runs its entry routine; Free reverses
 * this when the last count goes. Impl::Lock guards the table and the counts, while the folder set
 * by TakeModulesFrom has its own lock. A pointer from Find carries no count, so it is good only
 * while some load is outstanding.
 */
#include "platform/win/module.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/win/module_exports.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace win {

struct Module::Impl {
  static std::mutex& Lock() {
    static std::mutex m;
    return m;
  }
  static std::map<std::string, Module*>& Loaded() {
    // Never deleted, so the table still exists while static destructors run at exit.
    static auto* table = new std::map<std::string, Module*>();
    return *table;
  }
};

std::string Module::Stem(std::u16string_view name) {
  size_t cut = name.find_last_of(u"\\/");
  if (cut != std::u16string_view::npos) name.remove_prefix(cut + 1);
  size_t dot = name.rfind(u'.');
  // Only the last extension goes, so "A.B.DLL" keeps its first dot, and a leading dot starts no
  // extension.
  if (dot != std::u16string_view::npos && dot > 0) name = name.substr(0, dot);
  if (name.empty() || name == u"." || name == u"..") return {};
  std::string stem = ToUtf8(Fold(name));
  // A null character inside the name would cut the file's path short in the C calls that take it.
  if (stem.find('\0') != std::string::npos) return {};
  return stem;
}

namespace {

std::mutex g_own_folder_lock;
fs::path& OwnFolder() {
  static auto* folder = new fs::path();
  return *folder;
}

// Where modules are taken from: the folder a tool named, else the root's
// printer-driver directory.
fs::path ModuleFolder() {
  {
    std::lock_guard<std::mutex> lock(g_own_folder_lock);
    if (!OwnFolder().empty()) return OwnFolder();
  }
  return DriversDir();
}

bool OwnFolderSet() {
  std::lock_guard<std::mutex> lock(g_own_folder_lock);
  return !OwnFolder().empty();
}

}  // namespace

void Module::TakeModulesFrom(const fs::path& folder) {
  std::lock_guard<std::mutex> lock(g_own_folder_lock);
  OwnFolder() = folder;
}

Status Module::Load(std::u16string_view name, Module** out) {
  *out = nullptr;
  std::string stem = Stem(name);
  if (stem.empty()) return Status::NotFound;
  // Code is loaded only from a root that no one else can write to.
  if (!OwnFolderSet() && !Ok(EnsureRuntimeRoot())) return Status::Refused;
  fs::path dir = ModuleFolder();
  fs::path code = ResolveNoCase(dir, FromUtf8("lib" + stem + ".so"));
  fs::path res = ResolveNoCase(dir, FromUtf8(stem + ".res"));
  std::error_code ec;
  // The two files are looked up independently, since either alone makes a module. The error_code
  // form of exists reports a failure as false instead of throwing.
  bool has_code = !code.empty() && fs::exists(code, ec);
  bool has_res = !res.empty() && fs::exists(res, ec);
  if (!has_code && !has_res) return Status::NotFound;
  return LoadFiles(has_code ? code : fs::path(), has_res ? res : fs::path(), out);
}

namespace {

// True when the file begins as a resource module file does.
bool IsResourceFile(const fs::path& p) {
  std::FILE* f = std::fopen(p.c_str(), "rb");
  if (!f) return false;
  char magic[4] = {};
  // A file shorter than four bytes fails the read count and is no resource file.
  const bool is = std::fread(magic, 1, 4, f) == 4 && std::memcmp(magic, ResourceFileHeader::kMagic, 4) == 0;
  std::fclose(f);
  return is;
}

// `inner` lies within `outer` once both are resolved.
bool Within(const fs::path& inner, const fs::path& outer) {
  std::error_code ec;
  // Resolving first follows links and "..", so a link that leads out of `outer` does not count as
  // within it. A path that cannot be resolved counts as outside.
  const fs::path a = fs::weakly_canonical(inner, ec);
  if (ec) return false;
  const fs::path b = fs::weakly_canonical(outer, ec);
  if (ec) return false;
  auto it = a.begin();
  // Compared part by part, not as text: "/r/drives2" is not within "/r/drives", while "/r/drives"
  // itself is.
  for (const auto& part : b) {
    if (it == a.end() || *it != part) return false;
    ++it;
  }
  return true;
}

}  // namespace

Status Module::LoadFrom(const fs::path& folder, std::u16string_view file, Module** out) {
  *out = nullptr;
  const std::string stem = Stem(file);
  // Stem drops any folder part, so separators are looked for in the name as given; with one, the
  // file could lie outside the folder checked below.
  if (stem.empty() || file.find_first_of(u"\\/") != std::u16string_view::npos) return Status::NotFound;
  if (!Ok(EnsureRuntimeRoot())) return Status::Refused;
  if (!Within(folder, RootFolder("drives"))) return Status::Refused;
  std::error_code ec;
  fs::path code = ResolveNoCase(folder, file);
  fs::path res = ResolveNoCase(folder, FromUtf8(stem + ".res"));
  if (code.empty() || !fs::is_regular_file(code, ec)) code = ResolveNoCase(folder, FromUtf8("lib" + stem + ".so"));
  // A resource file found under the requested name replaces the ".res" beside it, and clearing
  // `code` keeps it from reaching dlopen.
  if (!code.empty() && fs::is_regular_file(code, ec) && IsResourceFile(code)) res = code, code.clear();
  const bool has_code = !code.empty() && fs::is_regular_file(code, ec);
  const bool has_res = !res.empty() && fs::is_regular_file(res, ec);
  if (!has_code && !has_res) return Status::NotFound;
  return LoadFiles(has_code ? code : fs::path(), has_res ? res : fs::path(), out);
}

Status Module::LoadFiles(const fs::path& code, const fs::path& res, Module** out) {
  const bool has_code = !code.empty(), has_res = !res.empty();
  // The code's path identifies the module, and the resource path does so only without code. Find
  // and LoadCount rely on this choice.
  std::string key = (has_code ? code : res).string();

  // Held from the lookup to the registration, so two threads loading the same file cannot make two
  // modules of it.
  std::unique_lock<std::mutex> g(Impl::Lock());
  auto& loaded = Impl::Loaded();
  if (auto it = loaded.find(key); it != loaded.end()) {
    ++it->second->refs_;
    *out = it->second;
    return Status::Ok;
  }
  // Until it is registered the module belongs to this pointer, so a failed return also closes a
  // library already opened.
  std::unique_ptr<Module> m(new Module());
  m->path_ = key;
  if (has_code) {
    m->handle_ = ::dlopen(code.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m->handle_) return Status::BadFormat;
  }
  if (has_res && !Ok(ResourceTable::Load(res, &m->resources_))) return Status::BadFormat;
  m->refs_ = 1;
  Module* loaded_module = m.release();
  // Registered before the entry routine runs, so a load of the same module from within that
  // routine finds it and only adds a count.
  loaded[key] = loaded_module;
  // The entry routine runs outside the lock, so that it can load and free
  // modules of its own.
  auto entry = reinterpret_cast<BrevantModuleEntryFn>(loaded_module->Symbol(BREVANT_MODULE_ENTRY_SYMBOL));
  g.unlock();
  if (entry && entry(loaded_module, kBrevantModuleAttach) == 0) {
    g.lock();
    // Gives back this load's count alone; the module stays if another load took a count meanwhile.
    if (--loaded_module->refs_ == 0) {
      loaded.erase(key);
      delete loaded_module;
    }
    return Status::BadFormat;
  }
  *out = loaded_module;
  return Status::Ok;
}

int Module::LoadCount(std::u16string_view name) {
  const std::string stem = Stem(name);
  if (stem.empty()) return 0;
  const fs::path dir = ModuleFolder();
  std::lock_guard<std::mutex> g(Impl::Lock());
  for (const auto& [key, m] : Impl::Loaded()) {
    const fs::path path(key);
    if (path.parent_path() != dir) continue;
    const std::u16string file = FromUtf8(path.filename().string());
    // The key may end in "respack.res" or "librespack.so", so both stems are compared. Modules
    // that LoadFrom took from another folder are not counted.
    if (Stem(file) == stem || Stem(file) == "lib" + stem) return m->refs_;
  }
  return 0;
}

void Module::Free(Module* m) {
  if (!m) return;
  {
    std::lock_guard<std::mutex> g(Impl::Lock());
    if (--m->refs_ > 0) return;
    // Removed from the table before the detach call, so no other thread can find the module while
    // it shuts down. The library is closed only after that call returns.
    Impl::Loaded().erase(m->path_.string());
  }
  if (auto entry = reinterpret_cast<BrevantModuleEntryFn>(m->Symbol(BREVANT_MODULE_ENTRY_SYMBOL)))
    entry(m, kBrevantModuleDetach);
  delete m;
}

Module* Module::Find(std::u16string_view name) {
  std::string stem = Stem(name);
  if (stem.empty()) return nullptr;
  fs::path dir = ModuleFolder();
  fs::path code = ResolveNoCase(dir, FromUtf8("lib" + stem + ".so"));
  fs::path res = ResolveNoCase(dir, FromUtf8(stem + ".res"));
  std::lock_guard<std::mutex> g(Impl::Lock());
  // Code comes before resources, as in the key LoadFiles chose.
  for (const fs::path& p : {code, res})
    if (auto it = Impl::Loaded().find(p.string()); !p.empty() && it != Impl::Loaded().end()) return it->second;
  return nullptr;
}

void* Module::Ordinal(uint32_t n) const { return Symbol(("#" + std::to_string(n)).c_str()); }

Module::~Module() {
  if (handle_) ::dlclose(handle_);
}

// Answers null for a module of resources alone, so such a module has no entry routine to run.
void* Module::Symbol(const char* name) const {
  if (!handle_ || !name) return nullptr;
  using TableFn = const BrevantExport* (*)();
  if (auto fn = reinterpret_cast<TableFn>(::dlsym(handle_, BREVANT_EXPORT_TABLE_SYMBOL))) {
    for (const BrevantExport* e = fn(); e && e->name; ++e)
      if (std::strcmp(e->name, name) == 0) return e->address;
  }
  // dlsym also searches the module's dependencies; an entry counts only
  // when the module itself defines it.
  void* p = ::dlsym(handle_, name);
  if (!p) return nullptr;
  Dl_info info{};
  struct link_map* lm = nullptr;
  if (::dladdr(p, &info) == 0 || ::dlinfo(handle_, RTLD_DI_LINKMAP, &lm) != 0 || !lm) return nullptr;
  // dladdr gives the base of the object that holds the address, and the link map gives this
  // module's own; they differ when the symbol came from a dependency.
  return reinterpret_cast<uintptr_t>(info.dli_fbase) == static_cast<uintptr_t>(lm->l_addr) ? p : nullptr;
}

}  // namespace win
