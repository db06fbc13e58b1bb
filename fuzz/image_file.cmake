# The image reader is compiled in, not linked, so that the fuzzer sees its
# branches.
brevant_fuzzer(fuzz_image_file
  SOURCES fuzz_image_file.cpp
    ${PROJECT_SOURCE_DIR}/engine/common/image_file.cpp
    ${PROJECT_SOURCE_DIR}/engine/common/image_format.cpp
    ${PROJECT_SOURCE_DIR}/engine/common/image_io.cpp
  LINKS platform_win)
