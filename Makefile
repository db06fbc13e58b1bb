# make demo   install what is missing, build what the demo runs, print the test page on each model
# make demo-all  the same, every print mode on every media (DEMO_PLAN=all)
# make test   install what is missing, build, run every test but the stress test
#             (STRESS=1: that too, as CI does)
# make bench  build and run the benchmarks (Release)
# make fuzz   build the fuzz targets (clang) and run each for FUZZ_SECONDS
# make clang-check  build everything with clang, warnings as errors, run every test

BUILD    ?= build
SANITIZE ?= OFF
WERROR   ?= OFF
TYPE     ?= RelWithDebInfo
JOBS     ?= $(shell nproc)
FUZZ_SECONDS ?= 10
# The stress test (label stress) loads every core for a while; CI runs it.
STRESS   ?= 0
SKIPPED  := $(if $(filter 1,$(STRESS)),,-LE stress)

.PHONY: all setup configure build build-demo demo demo-all test bench fuzz clang-check clean

all: build

setup:
	@bash scripts/setup.sh

configure:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(TYPE) -DBREVANT_SANITIZE=$(SANITIZE) -DBREVANT_WERROR=$(WERROR)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# What the demo runs: the system's libraries, programs and data files and
# the host tools, without the test programs (`make test` builds those).
build-demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target demo_parts

demo: setup
	@$(MAKE) --no-print-directory build-demo
	@bash scripts/demo.sh $(BUILD)

demo-all: setup
	@$(MAKE) --no-print-directory build-demo
	@DEMO_PLAN=all bash scripts/demo.sh $(BUILD)

# Each test program runs once, and a failure fails the run. Half as many
# tests again as cores run at once: most test programs spend much of their
# time waiting on the processes, sockets and clocks of the system they test.
test: setup
	@$(MAKE) --no-print-directory build
	ctest --test-dir $(BUILD) --output-on-failure -j $$(($(JOBS) * 3 / 2)) $(SKIPPED)

bench: setup
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBREVANT_BENCH=ON -DBREVANT_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	@for b in build-bench/bench/*; do if [ -f "$$b" ] && [ -x "$$b" ]; then "$$b"; fi; done

fuzz:
	@bash scripts/setup.sh fuzz
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVANT_FUZZ=ON -DBREVANT_TESTS=OFF \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build build-fuzz -j $(JOBS)
	@bash scripts/fuzz.sh build-fuzz $(FUZZ_SECONDS)

clang-check:
	@bash scripts/setup.sh fuzz
	cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=$(TYPE) -DBREVANT_WERROR=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build build-clang -j $(JOBS)
	ctest --test-dir build-clang --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) build-bench build-fuzz build-clang
