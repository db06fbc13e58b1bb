# make demo   install what is missing, build, print a sample page
# make test   install what is missing, build, run every test
# make bench  build and run the benchmarks (Release)

BUILD    ?= build
SANITIZE ?= OFF
TYPE     ?= RelWithDebInfo
JOBS     ?= $(shell nproc)

.PHONY: all setup configure build demo test bench clean

all: build

setup:
	@bash scripts/setup.sh

configure:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(TYPE) -DBREVANT_SANITIZE=$(SANITIZE)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

demo: setup
	@$(MAKE) --no-print-directory build
	@bash scripts/demo.sh $(BUILD)

test: setup
	@$(MAKE) --no-print-directory build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: setup
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBREVANT_BENCH=ON -DBREVANT_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	@for b in build-bench/bench/*; do if [ -f "$$b" ] && [ -x "$$b" ]; then "$$b"; fi; done

clean:
	rm -rf $(BUILD) build-bench
