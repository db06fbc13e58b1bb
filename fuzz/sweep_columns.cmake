brevant_fuzzer(fuzz_sweep_columns SOURCES fuzz_sweep_columns.cpp ${PROJECT_SOURCE_DIR}/platform/printer/sweep_columns.cpp)
