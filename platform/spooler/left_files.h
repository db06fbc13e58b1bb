#pragma once
// Files that processes which died in the middle of a job left in the spool
// folders and the root's run/: taken away when the spooler next runs a job
// or lists the queue.
// Internal to the spooler library.

namespace spl {

// Removes the spill files that no live process holds (in the spool folder
// and in the folder of the "SpoolFileTempDir" setting), the render files
// "rendpipe-<pid>-<n>.spl" of processes that are gone, the output
// documents "jobs/<id>.out" of jobs that have ended, and the records of
// port handles that killed processes held (par::ReclaimHandleRecords).
// Never fails.
void ReclaimLeftFiles();

}  // namespace spl
