# The resource compiler's script language on scripts held in memory; the
# seed corpus is the tree's own scripts.
brevant_fuzzer(fuzz_rescomp_script SOURCES fuzz_rescomp_script.cpp LINKS rescomp_core platform_win)
target_compile_definitions(fuzz_rescomp_script PRIVATE
  FUZZ_PICTURE="${PROJECT_SOURCE_DIR}/fuzz/corpus/fuzz_png/rgba-2x1.png")
