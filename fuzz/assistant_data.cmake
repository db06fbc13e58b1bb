# The print assistant's readers of outside data: the capability file's page
# records and the printer's device ID, compiled in so that they are
# instrumented.
brevant_fuzzer(fuzz_assistant_data SOURCES fuzz_assistant_data.cpp
  ${PROJECT_SOURCE_DIR}/tools/jobmate/lib/assistant_pages.cpp
  ${PROJECT_SOURCE_DIR}/tools/jobmate/lib/assistant_rules.cpp
  LINKS platform_win)
