# The capability reader is compiled into the target so that it is
# instrumented; the seed corpus is the build's MODCAPn.CVC files.
set(CAPFILE_READER cap_format cap_models dlg_message_box tlx_error vp_cap vp_cap_cache vp_convert vp_paper)
list(TRANSFORM CAPFILE_READER PREPEND ${PROJECT_SOURCE_DIR}/monitor/)
list(TRANSFORM CAPFILE_READER APPEND .cpp)
brevant_fuzzer(fuzz_capfile SOURCES fuzz_capfile.cpp ${CAPFILE_READER} LINKS prncommon comsvc platform_win)
