# The two commands: `make run` starts the suite, `make test` runs all tests.
PRESET ?= dev
ARGS ?=

.PHONY: run test build release setup bench fuzz demo clean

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

# Every benchmark the build makes: bench/'s executables are all *_bench.
bench:
	$(MAKE) build PRESET=release
	@set -e; for b in build/release/bin/*_bench; do echo "== $$b"; "$$b"; done

# The libFuzzer targets (Clang; scripts/setup.sh installs it for this only).
fuzz:
	@sh scripts/setup.sh fuzz
	@[ -f build/fuzz/build.ninja ] || cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz

demo: release
	@sh scripts/demo.sh

clean:
	rm -rf build
