# The printer state that jobs and status monitors share; its code is
# compiled into the target so that it is instrumented.
brevant_fuzzer(fuzz_printer_state SOURCES fuzz_printer_state.cpp ${PROJECT_SOURCE_DIR}/engine/shared_printer_state.cpp
  LINKS platform_win)
