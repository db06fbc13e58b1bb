# PROPUI's device-mode editing on device modes of any claimed size and its
# per-program rule values; its sources are compiled in to be instrumented.
set(DEVMODE_MERGE_SOURCES devmode_edit program_rules)
list(TRANSFORM DEVMODE_MERGE_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/propui/)
list(TRANSFORM DEVMODE_MERGE_SOURCES APPEND .cpp)
brevant_fuzzer(fuzz_devmode_merge SOURCES fuzz_devmode_merge.cpp ${DEVMODE_MERGE_SOURCES}
  LINKS prncommon dlgsvc comsvc platform_spooler platform_win)
target_compile_definitions(fuzz_devmode_merge PRIVATE BREVANT_DRIVERS_DIR="${BREVANT_DRIVERS_DIR}")
# Its printer reads the model's capability file from the build.
add_dependencies(fuzz_devmode_merge modcap_files)
