brevant_fuzzer(fuzz_command_stream SOURCES fuzz_command_stream.cpp ${PROJECT_SOURCE_DIR}/platform/printer/command_stream.cpp)
