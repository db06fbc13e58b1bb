/*
 * Keeps a report file for each window id, through which a task's lines reach the monitor, and
 * describes printouts that this process kept. A read starts from the top each time, so it can be
 * repeated while the file grows. KeptPrintoutIds is meant to be taken before a task, so that
 * KeptPrintoutsSince can leave those ids out afterwards.
 */
#include "watcher/lib/task_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "platform/win/root.h"
#include "platform/win/text.h"

std::filesystem::path TaskReportFile(uint32_t window) {
  return win::NamedObjectPath("task-report", win::FromUtf8(std::to_string(window)));
}

bool OpenTaskReport(uint32_t window) {
  const std::filesystem::path file = TaskReportFile(window);
  // A file of another task's that is still there is emptied; a name that is
  // no plain file is not followed.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return false;
  struct stat st {};
  // O_NONBLOCK lets the open succeed on a pipe that has a reader, so the file type still has to be
  // checked.
  const bool plain = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return plain;
}

TaskReportText ReadTaskReport(uint32_t window) {
  TaskReportText text;
  std::ifstream in(TaskReportFile(window), std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // The shortest line accepted is a digit and a tab, which adds an empty line.
    if (line.size() < 2 || line[1] != '\t') continue;
    const std::string said = line.substr(2) + "\n";
    if (line[0] == '1') text.out += said;
    if (line[0] == '2') text.err += said;
    if (line[0] == '0') text.ended = true;
  }
  return text;
}

void RemoveTaskReport(uint32_t window) {
  std::error_code ec;
  // With the error code passed in, a failed removal does not throw.
  std::filesystem::remove(TaskReportFile(window), ec);
}

std::vector<uint32_t> KeptPrintoutIds() {
  std::vector<uint32_t> ids;
  for (const spl::KeptJob& kept : spl::JobsKeptByThisProcess()) ids.push_back(kept.id);
  return ids;
}

std::string KeptPrintoutsSince(const std::vector<uint32_t>& before, const std::u16string& printer) {
  std::string said;
  for (const spl::KeptJob& kept : spl::JobsKeptByThisProcess()) {
    if (std::find(before.begin(), before.end(), kept.id) != before.end()) continue;
    said += "watcher: the status monitor's printout for \"" + win::ToUtf8(printer) + "\" (job " +
            std::to_string(kept.id) + ") " + spl::KeptJobText(kept) + "\n";
  }
  return said;
}
