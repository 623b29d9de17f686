# Drives CMake. `make demo` and `make check` do the whole set-up on a fresh Debian machine.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local

.PHONY: all deps program build build-asan build-release demo check check-asan bench pictures install uninstall dist deb clean fuzz fuzz-long

all: build

# The Debian packages each set-up needs (scripts/install-deps): the program's
# build alone, or the build with every tool of the test suite. Each is checked
# once, and again only when its list changes.
DEPS_BUILD := build/.deps-build
DEPS_CHECK := build/.deps-check
deps:
	@scripts/install-deps check
$(DEPS_BUILD): scripts/install-deps
	@scripts/install-deps build
	@mkdir -p $(@D) && touch $@
$(DEPS_CHECK): scripts/install-deps
	@scripts/install-deps check
	@mkdir -p $(@D) && touch $@ $(DEPS_BUILD)

# Quiet builds: no progress lines, no "Entering directory"; the compiler's
# errors and warnings still show.
QUIET_CMAKE := -DCMAKE_RULE_MESSAGES=OFF -DCMAKE_TARGET_MESSAGES=OFF
QUIET_MAKE := -- --no-print-directory

# The program alone. A first configuration leaves the tests out, so that the
# test suite's packages are not needed; one made by `make check` keeps them.
program: $(DEPS_BUILD)
	@[ -f build/CMakeCache.txt ] || tests=-DQEL_BUILD_TESTS=OFF; \
	  cmake --preset default $(QUIET_CMAKE) $$tests >/dev/null
	@echo "Building build/qel..."
	@cmake --build --preset default --target qel -j $(JOBS) $(QUIET_MAKE)

build: $(DEPS_CHECK)
	@cmake --preset default $(QUIET_CMAKE) -DQEL_BUILD_TESTS=ON >/dev/null
	@echo "Building build/qel and its tests..."
	@cmake --build --preset default -j $(JOBS) $(QUIET_MAKE)

build-asan: $(DEPS_CHECK)
	@cmake --preset asan $(QUIET_CMAKE) >/dev/null
	@echo "Building build-asan/qel and its tests with the sanitizers..."
	@cmake --build --preset asan -j $(JOBS) $(QUIET_MAKE)

# The other compiler and the optimised build, warnings as errors: what they
# warn of differs from the default build's.
build-release: $(DEPS_CHECK)
	@echo "Building build-release/ with g++ and build-clang/ with clang..."
	@for preset in release clang; do \
	  cmake --preset $$preset $(QUIET_CMAKE) >/dev/null && cmake --build --preset $$preset -j $(JOBS) $(QUIET_MAKE) || exit 1; \
	done

demo: program
	./build/qel -w40 -d280 examples/NOTICE.TXT
	./build/qel -c -a14 -w50 -d270 examples/NOTICE.TXT

check: build
	ctest --preset default -j $(JOBS)

check-asan: build-asan
	ctest --preset asan -j $(JOBS)

bench: build
	bench/run build

pictures: build
	scripts/make-pictures build

# Installs the stripped program, its manual, licence and examples under
# PREFIX, with the list of what went there in PREFIX/share/qel: `make
# uninstall` with the same PREFIX removes what it lists, whatever was
# installed elsewhere since, and after `make clean` too.
INSTALLED_LIST = $(PREFIX)/share/qel/install_manifest.txt
install: program
	@case "$(PREFIX)" in /*) ;; *) echo "make install: PREFIX must be an absolute path, not '$(PREFIX)'"; exit 1 ;; esac
	cmake --install build --prefix "$(PREFIX)" --strip
	@mkdir -p "$(PREFIX)/share/qel"
	@{ grep . build/install_manifest.txt; echo "$(INSTALLED_LIST)"; } >"$(INSTALLED_LIST).new" && \
	  mv "$(INSTALLED_LIST).new" "$(INSTALLED_LIST)"

uninstall:
	@[ -f "$(INSTALLED_LIST)" ] || { echo "make uninstall: make install put nothing under $(PREFIX) (no $(INSTALLED_LIST)); for another prefix: make uninstall PREFIX=..."; exit 1; }
	@# The files, then the directories of qel's own (share/doc/qel, share/qel and below), deepest first.
	@list=$$(mktemp) && grep . "$(INSTALLED_LIST)" >"$$list" && \
	while IFS= read -r f; do rm -fv "$$f"; done <"$$list" && \
	while IFS= read -r f; do d=$${f%/*}; \
	  while case $$d in */qel | */qel/*) true ;; *) false ;; esac; do echo "$$d"; d=$${d%/*}; done; \
	done <"$$list" | sort -ru | while read -r d; do rmdir -v --ignore-fail-on-non-empty "$$d"; done; \
	rm -f "$$list"

# The upstream tarball, build-dist/qel-VERSION.tar.gz: this tree's files
# without debian/ and git's own, the same bytes from the same tree.
dist:
	@scripts/make-dist build-dist

# The Debian source and binary packages, built by dpkg-buildpackage from a copy
# of this tree, into build-deb/.
deb:
	@scripts/install-deps deb
	@scripts/build-deb build-deb

clean:
	rm -rf build build-asan build-release build-clang build-fuzz build-deb build-shared build-dist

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
