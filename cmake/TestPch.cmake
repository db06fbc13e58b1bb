# The test programs share one precompiled header of the test framework:
# GoogleTest's headers are most of what each test source parses. One
# program builds it (with the flags every test program has) and the others
# reuse it.
#
# On by default without a compiler launcher (CI, `make test`); off with one,
# because a compiler cache does not cache sources that use a precompiled
# header unless told to be sloppy about it.
if(CMAKE_CXX_COMPILER_LAUNCHER)
  set(_brevant_pch_default OFF)
else()
  set(_brevant_pch_default ON)
endif()
option(BREVANT_TEST_PCH "Build the test programs with a shared precompiled header" ${_brevant_pch_default})

if(BREVANT_TESTS AND BREVANT_TEST_PCH)
  set(_pch_main ${CMAKE_BINARY_DIR}/brevant_test_pch.cpp)
  file(CONFIGURE OUTPUT ${_pch_main} CONTENT "int main() { return 0; }\n")
  add_executable(brevant_test_pch EXCLUDE_FROM_ALL ${_pch_main})
  # Kept out of the printer-driver directory, like the tests' helpers.
  set_target_properties(brevant_test_pch PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${BREVANT_TEST_BIN_DIR})
  target_link_libraries(brevant_test_pch PRIVATE GTest::gtest)
  brevant_sanitized_test(brevant_test_pch)
  target_precompile_headers(brevant_test_pch PRIVATE
    <gtest/gtest.h> <algorithm> <filesystem> <functional> <map> <memory> <string> <thread> <vector>)
endif()

# Makes `target`, a test program, use the shared precompiled header.
function(brevant_use_test_pch target)
  if(TARGET brevant_test_pch)
    target_precompile_headers(${target} REUSE_FROM brevant_test_pch)
  endif()
endfunction()
