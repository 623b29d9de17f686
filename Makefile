# Drives CMake. `make demo` and `make check` do the whole set-up on a fresh Debian machine.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local

.PHONY: all deps build build-asan build-release demo check check-asan bench pictures install clean fuzz fuzz-long

all: build

# The dependency check runs once, and again only when its list changes.
DEPS_CHECKED := build/.deps-checked
deps:
	@scripts/install-deps
$(DEPS_CHECKED): scripts/install-deps
	@scripts/install-deps
	@mkdir -p $(@D) && touch $@

# Quiet builds: no progress lines, no "Entering directory"; the compiler's
# errors and warnings still show.
QUIET_CMAKE := -DCMAKE_RULE_MESSAGES=OFF -DCMAKE_TARGET_MESSAGES=OFF
QUIET_MAKE := -- --no-print-directory

build: $(DEPS_CHECKED)
	@cmake --preset default $(QUIET_CMAKE) >/dev/null
	@echo "Building build/qel and its tests..."
	@cmake --build --preset default -j $(JOBS) $(QUIET_MAKE)

build-asan: $(DEPS_CHECKED)
	@cmake --preset asan $(QUIET_CMAKE) >/dev/null
	@echo "Building build-asan/qel and its tests with the sanitizers..."
	@cmake --build --preset asan -j $(JOBS) $(QUIET_MAKE)

# The other compiler and the optimised build, warnings as errors: what they
# warn of differs from the default build's.
build-release: $(DEPS_CHECKED)
	@echo "Building build-release/ with g++ and build-clang/ with clang..."
	@for preset in release clang; do \
	  cmake --preset $$preset $(QUIET_CMAKE) >/dev/null && cmake --build --preset $$preset -j $(JOBS) $(QUIET_MAKE) || exit 1; \
	done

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
	rm -rf build build-asan build-release build-clang build-fuzz

# Each libFuzzer target for FUZZ_SECONDS under ASan and UBSan, from the seed
# corpus in fuzz/corpus (new finds go to build-fuzz/corpus, not the repo).
FUZZ_SECONDS ?= 60
fuzz:
	@scripts/fuzz-smoke $(FUZZ_SECONDS)

# All five libFuzzer targets at once, each until FUZZ_RUNS executions (about
# an hour and a half; not for CI). Corpora, logs and findings go to
# FUZZ_DIR, outside the tree unless told otherwise.
FUZZ_RUNS ?= 10000000
FUZZ_DIR ?= $(HOME)/.cache/qel-fuzz
fuzz-long:
	@QEL_FUZZ_DIR="$(FUZZ_DIR)" scripts/fuzz-smoke --runs $(FUZZ_RUNS)
