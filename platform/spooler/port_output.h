#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spooler/spooler_api.h"

// Where a finished job goes, by its document's output file and its
// printer's port:
// - the document's output file, when it names one: that file, replaced;
// - a port that is a drive-letter path ("C:\out.prn"): that file, replaced
//   by each job;
// - "FILE:": only with an output file (nobody is there to ask for one);
// - a pipe "\\.\pipe\NAME": sent whole over the local stream socket
//   PipePortPath(NAME), on which a reader listens; a reader that takes
//   nothing for 30 s of the platform clock fails the delivery;
// - any other port (LPTn:, COMn:, a network name, ...): the simulated
//   printer on that port, which keeps each job it is sent as
//   "job-<id>.prn" in SimulatedPrinterDir(port).
// Files are named as the system names them and go through the drive
// mapping (win::DrivePath), which keeps them in the runtime root: a name
// without a drive letter, "/..." included, is a path on drive c.
namespace spl {

SPOOLER_API std::filesystem::path PipePortPath(std::u16string_view pipe_name);
// The same folder for every spelling of a port: case and a trailing ':' do
// not matter.
SPOOLER_API std::filesystem::path SimulatedPrinterDir(std::u16string_view port);
// The file a file name of a document or a port stands for; empty for a
// name that names none (a component "." or "..", a drive that is no
// letter).
SPOOLER_API std::filesystem::path OutputFilePath(std::u16string_view name);

// The file a job on `port` is written to, for naming it when the write
// failed: a file port's own file, else a file in the simulated printer's
// folder; empty for a pipe or "FILE:".
SPOOLER_API std::filesystem::path PortDestination(std::u16string_view port);

// For tests only: while allowed, a file name that is an absolute native
// path ("/...") is written where it stands, outside the runtime root.
SPOOLER_API void AllowNativeOutputPaths(bool allow);

// A job that this process handed to the simulated printer of its port, as
// no printer served the port: the file keeps it until one prints it.
struct KeptJob {
  uint32_t id = 0;
  std::u16string port;
  std::filesystem::path file;
};
// The last jobs (at most 16) that this process ended and that were kept so,
// oldest first: a program that prints through the spooler without a person
// watching the queue says where they went.
SPOOLER_API std::vector<KeptJob> JobsKeptByThisProcess();
// What became of a kept job, for the person who printed it: "did not
// print: no printer served its port LPT1:, so its command stream is kept
// as FILE; SIMPRINTER -o OUT --port LPT1: --job N prints its pages into OUT",
// the command's words quoted for a shell where they need it (win::ShellWord).
SPOOLER_API std::string KeptJobText(const KeptJob& kept);

// True for "FILE:" (or "FILE"), which needs an output file.
bool IsFilePort(std::u16string_view port);
// Hands the spooled bytes of a job to its destination; the spooler's error
// value (ERROR_DISK_FULL when the destination's disk is full, else
// ERROR_WRITE_FAULT when the destination cannot take them).
uint32_t DeliverJob(std::u16string_view port, std::u16string_view output_file, uint32_t job_id,
                    const std::filesystem::path& spool_file);

}  // namespace spl
