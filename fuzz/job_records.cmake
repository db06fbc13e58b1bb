# The spooler's job records, read by every process of the root.
brevant_fuzzer(fuzz_job_records SOURCES fuzz_job_records.cpp LINKS platform_spooler platform_win)
