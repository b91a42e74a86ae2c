# The two commands: `make run` starts the suite, `make test` runs all tests.
PRESET ?= dev
ARGS ?=

.PHONY: run test build release setup bench demo clean

setup:
	@sh scripts/setup.sh

build: setup
	@[ -f build/$(PRESET)/build.ninja ] || cmake --preset $(PRESET) >/dev/null
	cmake --build --preset $(PRESET)

run: PRESET = release
run: build
	./build/release/bin/rkv $(ARGS)

test: build
	ctest --preset $(PRESET)

release:
	$(MAKE) build PRESET=release

bench:
	$(MAKE) build PRESET=release
	./build/release/bin/pc_bench
	./build/release/bin/dos_bench
	./build/release/bin/link_bench
	./build/release/bin/transfer_bench
	./build/release/bin/memory_test_bench

demo: release
	@sh scripts/demo.sh

clean:
	rm -rf build
