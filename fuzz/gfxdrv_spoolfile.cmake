# The back-end pass's reading of front-end spool files: the trailer, the
# context copy and the page table.
brevant_fuzzer(fuzz_gfxdrv_spoolfile SOURCES fuzz_gfxdrv_spoolfile.cpp ${PROJECT_SOURCE_DIR}/gfxdrv/drawing_entries.cpp LINKS gfxdrv_core)
