# LNKCLEAN's string library, whose strings name the shortcuts it removes.
brevant_fuzzer(fuzz_lnkclean SOURCES fuzz_lnkclean.cpp LINKS lnkclean_core setup_core platform_win)
