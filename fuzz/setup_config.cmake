# The setup medium's configuration file and its file lists.
brevant_fuzzer(fuzz_setup_config SOURCES fuzz_setup_config.cpp LINKS setup_core platform_win)
