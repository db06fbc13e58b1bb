brevant_fuzzer(fuzz_chanlink_poll SOURCES fuzz_chanlink_poll.cpp ${PROJECT_SOURCE_DIR}/platform/printer/mlc_peripheral.cpp LINKS chanlink_core)
