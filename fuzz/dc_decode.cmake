brevant_fuzzer(fuzz_dc_decode SOURCES fuzz_dc_decode.cpp LINKS prncore)
