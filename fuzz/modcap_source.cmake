# The model-capability compiler on sources held in memory; the seed corpus
# is the tree's model sources.
brevant_fuzzer(fuzz_modcap_source SOURCES fuzz_modcap_source.cpp LINKS modcapc_core platform_win)
target_compile_definitions(fuzz_modcap_source PRIVATE FUZZ_COMMON="${PROJECT_SOURCE_DIR}/models/src/common.json")
