# PORTLINK's table of a shared port (the section "MapFile_LPTn"), read by
# the open and close of the port.
brevant_fuzzer(fuzz_port_map SOURCES fuzz_port_map.cpp LINKS portlink_core platform_parport platform_win)
