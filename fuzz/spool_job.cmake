# The spooler's job-file reader, compiled into the target so that it is
# instrumented.
brevant_fuzzer(fuzz_spool_job SOURCES fuzz_spool_job.cpp ${PROJECT_SOURCE_DIR}/platform/spooler/job_file.cpp
  LINKS platform_win)
