#include "platform/spooler/port_output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/spooler/spooler_types.h"
#include "platform/win/drives.h"
#include "platform/win/file_io.h"
#include "platform/win/file_util.h"
#include "platform/win/local_socket.h"
#include "platform/win/root.h"
#include "platform/win/shell_word.h"
#include "platform/win/text.h"

namespace spl {

namespace {

namespace fs = std::filesystem;

constexpr std::u16string_view kPipePrefix = u"\\\\.\\pipe\\";
// How long a pipe reader may take nothing before the delivery fails.
constexpr uint32_t kPipeStallMs = 30000;
constexpr size_t kChunk = 1 << 16;

std::atomic<bool> g_native_paths{false};

// The jobs this process kept for ports no printer served; the last few only.
constexpr size_t kKeptJobsHeld = 16;
std::mutex g_kept_mutex;
std::vector<KeptJob> g_kept;

void NoteKept(uint32_t id, std::u16string_view port, const fs::path& file) {
  std::lock_guard<std::mutex> hold(g_kept_mutex);
  if (g_kept.size() == kKeptJobsHeld) g_kept.erase(g_kept.begin());
  g_kept.push_back({id, std::u16string(port), file});
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && win::EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// "C:\..." or "c:/...".
bool IsDrivePath(std::u16string_view name) {
  return name.size() >= 3 && name[1] == u':' && (name[2] == u'\\' || name[2] == u'/') &&
         ((name[0] >= u'A' && name[0] <= u'Z') || (name[0] >= u'a' && name[0] <= u'z'));
}

// Hands the spooled bytes to `take` in chunks; false when the file cannot
// be read or `take` refuses a chunk.
template <class Take>
bool ForEachChunk(const fs::path& spool_file, Take take) {
  win::File file;
  uint64_t size = 0;
  if (!file.OpenRead(spool_file) || !file.Size(&size)) return false;
  std::vector<uint8_t> chunk(kChunk);
  for (uint64_t at = 0; at < size; at += kChunk) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, size - at));
    if (!file.ReadAt(at, chunk.data(), n) || !take(chunk.data(), n)) return false;
  }
  return true;
}

// Replaced in one step, so a reader never sees half a job. A target whose
// disk is full is told as such: the write's errno still stands when the
// replacer gives up.
uint32_t CopyToFile(const fs::path& spool_file, const fs::path& target) {
  win::FileReplacer out;
  errno = 0;
  const bool ok = !target.empty() && out.Begin(target) &&
                  ForEachChunk(spool_file, [&](const uint8_t* p, size_t n) { return out.Append(p, n); }) &&
                  out.Commit();
  if (ok) return ERROR_SUCCESS;
  return errno == ENOSPC || errno == EDQUOT || errno == EFBIG ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
}

uint32_t SendToPipe(std::u16string_view name, const fs::path& spool_file) {
  if (name.empty()) return ERROR_WRITE_FAULT;
  // Nobody listening: the pipe is not there.
  const int socket = win::ConnectLocal(PipePortPath(name));
  if (socket < 0) return ERROR_WRITE_FAULT;
  const bool ok =
      ForEachChunk(spool_file, [&](const uint8_t* p, size_t n) { return win::SendAll(socket, p, n, kPipeStallMs); });
  ::close(socket);
  return ok ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

}  // namespace

fs::path PipePortPath(std::u16string_view pipe_name) { return win::NamedObjectPath("pipe", pipe_name); }

fs::path SimulatedPrinterDir(std::u16string_view port) {
  if (!port.empty() && port.back() == u':') port.remove_suffix(1);
  return win::NamedObjectPath("printer", win::Fold(port));
}

fs::path OutputFilePath(std::u16string_view name) {
  if (name.empty()) return {};
  if (name.front() == u'/' && g_native_paths) return fs::path(win::ToUtf8(name));
  return win::DrivePath(win::ToUtf8(name));
}

fs::path PortDestination(std::u16string_view port) {
  if (IsDrivePath(port) || (!port.empty() && port.front() == u'/')) return OutputFilePath(port);
  if (IsFilePort(port) || StartsWithNoCase(port, kPipePrefix)) return {};
  return SimulatedPrinterDir(port) / "job.prn";
}

void AllowNativeOutputPaths(bool allow) { g_native_paths = allow; }

std::vector<KeptJob> JobsKeptByThisProcess() {
  std::lock_guard<std::mutex> hold(g_kept_mutex);
  return g_kept;
}

std::string KeptJobText(const KeptJob& kept) {
  const std::string port = win::ToUtf8(kept.port), id = std::to_string(kept.id);
  // The command is pasted into a shell as it stands: its words quoted.
  return "did not print: no printer served its port " + port + ", so its command stream is kept as " +
         kept.file.string() + "; " + win::ShellWord((win::DriversDir() / "simprinter").string()) +
         " -o OUT --port " + win::ShellWord(port) + " --job " + id + " prints its pages into OUT";
}

bool IsFilePort(std::u16string_view port) {
  return win::EqualsNoCase(port, u"FILE:") || win::EqualsNoCase(port, u"FILE");
}

uint32_t DeliverJob(std::u16string_view port, std::u16string_view output_file, uint32_t job_id,
                    const fs::path& spool_file) {
  try {
    if (!output_file.empty()) return CopyToFile(spool_file, OutputFilePath(output_file));
    if (IsDrivePath(port) || (!port.empty() && port.front() == u'/'))
      return CopyToFile(spool_file, OutputFilePath(port));
    if (IsFilePort(port)) return ERROR_WRITE_FAULT;
    if (StartsWithNoCase(port, kPipePrefix)) return SendToPipe(port.substr(kPipePrefix.size()), spool_file);

    const fs::path folder = SimulatedPrinterDir(port);
    if (!win::Ok(win::MakePrivateDirs(folder))) return ERROR_WRITE_FAULT;
    const fs::path kept = folder / ("job-" + std::to_string(job_id) + ".prn");
    const uint32_t error = CopyToFile(spool_file, kept);
    if (error == ERROR_SUCCESS) NoteKept(job_id, port, kept);
    return error;
  } catch (const std::exception&) {
    return ERROR_WRITE_FAULT;
  }
}

}  // namespace spl
