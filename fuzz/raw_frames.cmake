# The encapsulator's reassembly of pre-framed printer data (ReceiveRaw),
# fed in pieces as resource streams come.
brevant_fuzzer(fuzz_raw_frames SOURCES fuzz_raw_frames.cpp LINKS prncore)
