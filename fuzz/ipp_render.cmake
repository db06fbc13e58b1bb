brevant_fuzzer(fuzz_ipp_render
  SOURCES fuzz_ipp_render.cpp ${PROJECT_SOURCE_DIR}/engine/common/tools/ipp_rgb.cpp
  LINKS prncommon platform_win)
