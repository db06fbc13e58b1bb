#include "platform/spooler/left_files.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/parport/port_calls.h"
#include "platform/spooler/job_record.h"
#include "platform/win/drives.h"
#include "platform/win/ini_file.h"
#include "platform/win/owned_file.h"
#include "platform/win/process.h"
#include "platform/win/root.h"
#include "platform/win/root_changes.h"
#include "platform/win/text.h"

namespace spl {

namespace {

namespace fs = std::filesystem;

bool AllDigits(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos; }

bool IsHex(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// "~cvNNNN.TMP": a page's spill file of render lists.
bool IsSpillFile(std::string_view name) {
  return name.size() == 11 && name.substr(0, 3) == "~cv" && IsHex(name.substr(3, 4)) && name.substr(7) == ".TMP";
}

// The folder the "SpoolFileTempDir" setting names, when it names one.
std::optional<fs::path> SettingFolder() {
  const fs::path settings = win::ProfilePath(u"WATCHER.INI");
  if (settings.empty()) return std::nullopt;
  const std::optional<std::u16string> dir = win::ProfileGet(settings, u"Spooler", u"SpoolFileTempDir");
  if (!dir || dir->empty()) return std::nullopt;
  try {
    fs::path folder = win::DriveFolderPath(win::ToUtf8(*dir));
    if (folder.empty()) return std::nullopt;
    return folder;
  } catch (const std::exception&) {
    return std::nullopt;  // a refused setting has no files of ours
  }
}

// "rendpipe-<pid>-<address>.spl": its process is named.
void ReclaimRenderFiles(const fs::path& spool) {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(spool, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("rendpipe-", 0) != 0 || e.path().extension() != ".spl") continue;
    const size_t dash = name.find('-', 9);
    if (dash == std::string::npos || !AllDigits(std::string_view(name).substr(9, dash - 9)) || dash - 9 > 9) continue;
    const uint32_t pid = static_cast<uint32_t>(std::strtoul(name.c_str() + 9, nullptr, 10));
    if (pid == 0 || win::ProcessAlive(pid) || !e.is_regular_file(ec) || e.is_symlink(ec)) continue;
    if (fs::remove(e.path(), ec)) win::NoteRootChangeOf(e.path());
  }
}

// An output document lives inside its job: once the job's record has gone,
// the job has ended and the document was delivered or failed.
void ReclaimOutputDocuments() {
  const fs::path jobs = JobsDir();
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(jobs, ec)) {
    const fs::path& p = e.path();
    if (p.extension() != ".out" || !AllDigits(p.stem().string())) continue;
    fs::path record = p;
    record.replace_extension(".job");
    std::error_code exists;
    if (fs::exists(record, exists) || exists || e.is_symlink(exists)) continue;
    if (fs::remove(p, ec)) win::NoteRootChangeOf(p);
  }
}

}  // namespace

void ReclaimLeftFiles() {
  try {
    const fs::path spool = win::SpoolDir();
    win::ReclaimOwnedFiles(spool, IsSpillFile);
    if (const std::optional<fs::path> other = SettingFolder(); other && *other != spool)
      win::ReclaimOwnedFiles(*other, IsSpillFile);
    ReclaimRenderFiles(spool);
    ReclaimOutputDocuments();
    par::ReclaimHandleRecords();
  } catch (const std::exception&) {
    // Left files only take room: the job goes on.
  }
}

}  // namespace spl
