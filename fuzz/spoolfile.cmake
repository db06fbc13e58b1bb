# The spool-file routines and the page-scan reader are compiled into the
# target so that it is instrumented; the internal-error log is stubbed.
brevant_fuzzer(fuzz_spoolfile
  SOURCES fuzz_spoolfile.cpp
    ${PROJECT_SOURCE_DIR}/engine/spoolfil.cpp
    ${PROJECT_SOURCE_DIR}/engine/page_scan.cpp
  LINKS prncommon comsvc platform_win)
