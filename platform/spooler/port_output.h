#pragma once
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/spooler/spooler_api.h"

// Where a finished job goes, by its document's output file and its
// printer's port:
// - the document's output file, when it names one: that file, replaced;
// - a port that is an absolute path ("/..."): that file, replaced by each job;
// - "FILE:": only with an output file (nobody is there to ask for one);
// - a pipe "\\.\pipe\NAME": sent whole over the local stream socket
//   PipePortPath(NAME), on which a reader listens; a reader that takes
//   nothing for 30 s of the platform clock fails the delivery;
// - any other port (LPTn:, COMn:, a network name, ...): the simulated
//   printer on that port, which keeps each job it is sent as
//   "job-<id>.prn" in SimulatedPrinterDir(port).
namespace spl {

SPOOLER_API std::filesystem::path PipePortPath(std::u16string_view pipe_name);
// The same folder for every spelling of a port: case and a trailing ':' do
// not matter.
SPOOLER_API std::filesystem::path SimulatedPrinterDir(std::u16string_view port);

// True for "FILE:" (or "FILE"), which needs an output file.
bool IsFilePort(std::u16string_view port);
// Hands the spooled bytes of a job to its destination; the spooler's error
// value (ERROR_WRITE_FAULT when the destination cannot take them).
uint32_t DeliverJob(std::u16string_view port, std::u16string_view output_file, uint32_t job_id,
                    const std::filesystem::path& spool_file);

}  // namespace spl
