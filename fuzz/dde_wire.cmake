brevant_fuzzer(fuzz_dde_wire SOURCES fuzz_dde_wire.cpp LINKS platform_dde)
