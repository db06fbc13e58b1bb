# Helpers that give every deliverable the same shape.
#
#   brevant_library(name SOURCES ... [LINKS ...])   shared library lib<name>.so
#   brevant_static(name SOURCES ... [LINKS ...])    code compiled into others
#   brevant_program(name SOURCES ... [LINKS ...])   executable
#   brevant_test(name SOURCES ... [LINKS ...] [SHARDS n])
#                                                   one GoogleTest program, one CTest entry
#                                                   (or n entries that split its tests)

function(_brevant_common target)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

function(brevant_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  _brevant_common(${name})
  # Bind a library's own symbols inside it, so that two libraries that
  # compile in the same utility code never call each other's copy.
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic -Wl,--no-undefined)
  if(A_LINKS)
    target_link_libraries(${name} PUBLIC ${A_LINKS})
  endif()
endfunction()

function(brevant_static name)
  cmake_parse_arguments(A "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  _brevant_common(${name})
  if(A_LINKS)
    target_link_libraries(${name} PUBLIC ${A_LINKS})
  endif()
endfunction()

function(brevant_program name)
  cmake_parse_arguments(A "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  _brevant_common(${name})
  if(A_LINKS)
    target_link_libraries(${name} PRIVATE ${A_LINKS})
  endif()
endfunction()

function(brevant_test name)
  if(NOT BREVANT_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "SHARDS;COST" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  _brevant_common(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${BREVANT_TEST_BIN_DIR})
  target_link_libraries(${name} PRIVATE ${A_LINKS} platform_testing GTest::gtest GTest::gtest_main)
  brevant_use_test_pch(${name})
  brevant_sanitized_test(${name})
  set(env "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  # A long program says with COST about how many seconds it (each of its
  # shards) takes on a loaded machine: ctest starts the longest first, also
  # on a first run that has no times yet. A set cost stands for the times
  # ctest measured, so it is given only where it orders the long ones.
  if(NOT A_COST)
    set(A_COST 0)
  endif()
  if(NOT A_SHARDS)
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES TIMEOUT 900 COST ${A_COST} ENVIRONMENT "${env}")
    return()
  endif()
  # A long-running program is split into shards that ctest runs side by
  # side: GoogleTest deals its tests round the shards, each test to exactly
  # one.
  math(EXPR last "${A_SHARDS} - 1")
  foreach(i RANGE ${last})
    add_test(NAME ${name}_${i} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name}_${i} PROPERTIES TIMEOUT 900 COST ${A_COST}
      ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${A_SHARDS};GTEST_SHARD_INDEX=${i}")
  endforeach()
endfunction()

# A helper program that tests start as a separate process; kept out of the
# printer-driver directory.
function(brevant_test_helper name)
  if(NOT BREVANT_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  _brevant_common(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${BREVANT_TEST_BIN_DIR})
  if(A_LINKS)
    target_link_libraries(${name} PRIVATE ${A_LINKS})
  endif()
endfunction()

function(brevant_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;LINKS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${A_SOURCES})
  _brevant_common(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${A_LINKS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# A resource module <name>.res in the printer-driver directory, compiled
# from a readable resource script.
function(brevant_resource_module name script)
  get_filename_component(abs ${script} ABSOLUTE)
  set(out ${BREVANT_DRIVERS_DIR}/${name}.res)
  add_custom_command(OUTPUT ${out}
    COMMAND rescomp ${abs} ${out}
    DEPENDS rescomp ${abs} ${ARGN}
    COMMENT "Resource module ${name}.res")
  add_custom_target(${name}_res ALL DEPENDS ${out})
endfunction()

# A program's own resources, compiled from a resource script and built into
# the program: `function` (in `namespace`) answers the resource module's
# bytes, which the program hands to win::SetProgramResources.
function(brevant_embedded_resources target script namespace function)
  get_filename_component(abs ${script} ABSOLUTE)
  set(res ${CMAKE_CURRENT_BINARY_DIR}/${target}_own.res)
  set(src ${CMAKE_CURRENT_BINARY_DIR}/${target}_own_res.cpp)
  add_custom_command(OUTPUT ${res}
    COMMAND rescomp ${abs} ${res}
    DEPENDS rescomp ${abs} ${ARGN}
    COMMENT "Resources of ${target}")
  add_custom_command(OUTPUT ${src}
    COMMAND ${CMAKE_COMMAND} -DIN=${res} -DOUT=${src} -DNAMESPACE=${namespace} -DFUNCTION=${function}
      -P ${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake
    DEPENDS ${res} ${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake)
  target_sources(${target} PRIVATE ${src})
endfunction()
