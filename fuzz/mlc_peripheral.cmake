brevant_fuzzer(fuzz_mlc_peripheral SOURCES fuzz_mlc_peripheral.cpp ${PROJECT_SOURCE_DIR}/platform/printer/mlc_peripheral.cpp)
