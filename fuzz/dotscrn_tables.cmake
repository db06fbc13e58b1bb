# The library's routines (dotscrn_core) with the built tables as the start
# of every input.
brevant_fuzzer(fuzz_dotscrn_tables
  SOURCES fuzz_dotscrn_tables.cpp ${PROJECT_SOURCE_DIR}/halftone/tools/page_halftoner.cpp
  LINKS dotscrn_core platform_win)
target_compile_definitions(fuzz_dotscrn_tables PRIVATE DOTSCRN_RES="${BREVANT_DRIVERS_DIR}/dotscrn.res")
add_dependencies(fuzz_dotscrn_tables dotscrn_res)
