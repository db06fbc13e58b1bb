# The kernel packet-stream reader that the tests check the writer with,
# compiled into the target so that it is instrumented.
brevant_fuzzer(fuzz_km_stream SOURCES fuzz_km_stream.cpp ${PROJECT_SOURCE_DIR}/kernel/tests/km_stream_reader.cpp)
