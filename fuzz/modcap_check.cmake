# The build's check of capability files (modcap_check) on any file, with
# the real halftoning library and its tables behind it.
brevant_fuzzer(fuzz_modcap_check SOURCES fuzz_modcap_check.cpp LINKS modcap_check_core)
target_compile_definitions(fuzz_modcap_check PRIVATE DRIVERS_DIR="${BREVANT_DRIVERS_DIR}")
add_dependencies(fuzz_modcap_check dotscrn dotscrn_res)
