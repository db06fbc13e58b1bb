# The sanitized build that CI runs (AddressSanitizer and
# UndefinedBehaviorSanitizer), kept cheap enough for a two-core machine:
#   -O1   the sanitizers' checks stay, the optimiser's cost mostly goes;
#   -g1   line tables and function names only, all a sanitizer report and a
#         backtrace need, instead of full debug info that costs most of the
#         compile and link time of the test programs;
#   gold  links the large instrumented test programs several times faster
#         than the default linker;
#   -O0   for the tests' own sources (see brevant_sanitized_test below).
# These come after the build type's own flags, so they win over them.
if(BREVANT_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
    -O1 -g1)
  add_link_options(-fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # clang links its sanitizer runtime into programs only, statically; the
    # shared libraries (linked with --no-undefined) need it as well, so
    # everything takes the shared runtime, as with gcc, found by rpath.
    add_link_options(-shared-libsan)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-x86_64.so
      OUTPUT_VARIABLE brevant_asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(brevant_asan_runtime_dir ${brevant_asan_runtime} DIRECTORY)
    add_link_options(-Wl,-rpath,${brevant_asan_runtime_dir})
  endif()
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=gold BREVANT_HAVE_GOLD)
  if(BREVANT_HAVE_GOLD)
    add_link_options(-fuse-ld=gold)
  endif()
endif()

# The sources of a test program are compiled without optimisation in the
# sanitized build: they are most of the build's compile time and little of
# its run time, which is spent in the libraries they test. The program that
# builds the tests' precompiled header takes the same flags, so that every
# test source can use it.
function(brevant_sanitized_test target)
  if(BREVANT_SANITIZE)
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# Programs that parse their command line with CLI11, and targets that read
# and write JSON with nlohmann/json, compile those header-only libraries'
# templates over again in each source; under the sanitizers -O1 doubles
# their compile time for no run time that matters (argument parsing and
# small tables). They take -Og in the sanitized build. Called once every
# folder has made its targets; test programs (-O0) link neither directly.
function(brevant_sanitized_light_targets)
  if(NOT BREVANT_SANITIZE)
    return()
  endif()
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(links ${target} LINK_LIBRARIES)
      if(links AND ("CLI11::CLI11" IN_LIST links OR "nlohmann_json::nlohmann_json" IN_LIST links))
        target_compile_options(${target} PRIVATE -Og)
      endif()
    endforeach()
  endwhile()
endfunction()
