brevant_fuzzer(fuzz_registry SOURCES fuzz_registry.cpp LINKS platform_win)
