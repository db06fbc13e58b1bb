brevant_fuzzer(fuzz_png SOURCES fuzz_png.cpp LINKS platform_png)
