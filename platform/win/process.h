#pragma once
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/export.h"
#include "platform/win/status.h"

namespace win {

namespace fs = std::filesystem;

// A started program. Arguments reach it exactly as given: no shell, no
// splitting, no quoting. A process object that is dropped without a wait
// leaves the program running and has it reaped when it ends.
class WIN_API Process {
 public:
  // argv[0] is what the program sees as its name; NotFound when the
  // program cannot be started. A non-empty `folder` is its working folder.
  // A `show` command of 0 or more is what the program reads from
  // StartShowCommand (how its first window is to be shown).
  static Status Start(const fs::path& program, const std::vector<std::string>& argv,
                      std::unique_ptr<Process>* out, const fs::path& folder = {}, int show = -1);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  // The exit code (128 + signal for a killed program); nullopt on timeout
  // (on the platform clock).
  std::optional<int> Wait(uint32_t timeout_ms);
  void Kill();

 private:
  Process() = default;
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// A program of the system named as the system names it ("WATCHER.EXE", or
// "2\\WATCHER.EXE" in the directory's version subfolder "2"), looked up
// without case and without its extension in the printer-driver directory
// (or that one subfolder of it) only; a longer path is looked up by its
// file name in the directory. Empty when there is none or the runtime root
// is refused.
WIN_API fs::path FindProgram(std::u16string_view name);

// How the starter asked this program to show its first window (the show
// command given to Process::Start); 1 (show normally) when none was given.
WIN_API int StartShowCommand();

// Input idle, as the starter of a program sees it. A program started by
// Process::Start or StartDetached marks itself idle once, when it first
// waits for input with nothing to do; a process it forked before that,
// which goes on in its place (the status monitor's start), marks for it.
// The mark reaches the starter over a link of the two processes alone, and
// it stays seen after the program has ended.
//
// Marks the calling process idle for its starter (once; nothing for a
// process that no starter waits for).
WIN_API void MarkInputIdle();
// True once a program this process started marked itself idle; false when
// the time passed (on the platform clock), when the program and the
// processes it forked ended without a mark, or when this process did not
// start it. kInfinite stands for kWaitCeilingMs.
WIN_API bool WaitForInputIdle(uint32_t process_id, uint32_t timeout_ms);

// The calling process's id, and whether a process of that id still runs
// (ids of ended processes may be taken again, which only keeps a record
// longer than needed).
WIN_API uint32_t CurrentProcessId();
WIN_API bool ProcessAlive(uint32_t pid);
// Ends the calling process at once with the code: no destructors, exit
// handlers or buffered output run, so nothing more is written anywhere.
[[noreturn]] WIN_API void ExitProcess(uint32_t code);
// The base name of this process's program: its file name without folder
// and extension ("spoolss" for the spooler).
WIN_API std::u16string MainModuleBaseName();
// Test seam: MainModuleBaseName answers `name` from now on, in every
// thread; an empty name restores the real answer.
WIN_API void SetMainModuleBaseNameForTest(std::u16string_view name);

}  // namespace win
