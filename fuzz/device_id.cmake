# The device ID fields that CHANLINK checks before it starts the MLC link.
brevant_fuzzer(fuzz_device_id SOURCES fuzz_device_id.cpp LINKS chanlink_core)
