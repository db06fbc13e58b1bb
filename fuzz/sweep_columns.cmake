brevant_fuzzer(fuzz_sweep_columns SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_sweep_columns.cpp ${PROJECT_SOURCE_DIR}/platform/printer/sweep_columns.cpp)
