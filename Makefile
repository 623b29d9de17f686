# Drives CMake. `make demo` and `make check` do the whole set-up on a fresh Debian machine.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local

.PHONY: all deps build build-asan demo check check-asan bench pictures install clean fuzz fuzz-long

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake --preset default >/dev/null
	@cmake --build --preset default -j $(JOBS)

build-asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)

demo: build
	./build/qel -w40 -d40 examples/NOTICE.TXT
	./build/qel -c -a14 -w50 -d30 examples/NOTICE.TXT

check: build
	ctest --preset default -j $(JOBS)

check-asan: build-asan
	ctest --preset asan -j $(JOBS)

bench: build
	bench/run build

pictures: build
	scripts/make-pictures build

install: build
	cmake --install build --prefix $(PREFIX)

clean:
	rm -rf build build-asan build-fuzz

# Each libFuzzer target for FUZZ_SECONDS under ASan and UBSan, from the seed
# corpus in fuzz/corpus (new finds go to build-fuzz/corpus, not the repo).
FUZZ_SECONDS ?= 60
fuzz:
	@scripts/fuzz-smoke $(FUZZ_SECONDS)

# All four libFuzzer targets at once, each until FUZZ_RUNS executions (about
# an hour and a half; not for CI). Corpora, logs and findings go to
# FUZZ_DIR, outside the tree unless told otherwise.
FUZZ_RUNS ?= 10000000
FUZZ_DIR ?= $(HOME)/.cache/qel-fuzz
fuzz-long:
	@QEL_FUZZ_DIR="$(FUZZ_DIR)" scripts/fuzz-smoke --runs $(FUZZ_RUNS)
