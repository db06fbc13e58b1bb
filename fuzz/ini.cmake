brevant_fuzzer(fuzz_ini SOURCES fuzz_ini.cpp LINKS platform_win)
