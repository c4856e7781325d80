# Entry points used by the README and by .ci/run.
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
TSAN_DIR ?= build-tsan
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 120
FUZZ_TARGETS ?=
JOBS ?= $(shell nproc)
ARGS ?=
PREFIX ?= /usr/local
DESTDIR ?=

# What the binary needs: `make run`, `make install` and `make deb` install only these.
BUILD_PACKAGES := g++ cmake make ninja-build libcli11-dev libtomlplusplus-dev nlohmann-json3-dev \
                  libicu-dev libfmt-dev
# The tests and benchmarks need these too, and node with npm for the SARIF schema check.
PACKAGES := $(BUILD_PACKAGES) git python3 libgtest-dev libgmock-dev libbenchmark-dev
# Only `make fuzz` needs these.
FUZZ_PACKAGES := clang libfuzzer-14-dev

.PHONY: build-deps deps fuzz-deps binary build test run bench test-asan test-tsan fuzz clean install deb man-deps

# A new build directory gets Ninja: with nothing to do it answers in a tenth of a second, where
# the Makefiles take two. A directory that exists keeps the generator it was made with.
GENERATOR = $(if $(wildcard $(BUILD_DIR)/CMakeCache.txt),,-G Ninja)

# Installs only what is missing, so a second run is instant.
define install_missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	fi
endef

build-deps:
	$(call install_missing,$(BUILD_PACKAGES))

deps:
	$(call install_missing,$(PACKAGES))
	@# The SARIF schema check runs on node; a machine without it gets Debian's.
	@command -v npm >/dev/null 2>&1 || { apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y nodejs npm; }
	@[ -d tests/sarif/node_modules ] || (cd tests/sarif && npm ci --no-audit --no-fund)

# The binary alone. A build directory that exists is left configured as it is (`cmake --build`
# configures again by itself when a CMakeLists.txt changed), so a second run only checks.
binary:
	@[ -f $(BUILD_DIR)/build.ninja ] || [ -f $(BUILD_DIR)/Makefile ] || \
	  cmake -S . -B $(BUILD_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DTARNWICK_TESTS=OFF \
	  -DTARNWICK_BENCH=OFF >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target tarnwick

# Everything: the binary, the tests (the fuzz replays among them) and the benchmarks.
build:
	@cmake -S . -B $(BUILD_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DTARNWICK_TESTS=ON \
	  -DTARNWICK_BENCH=ON >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: deps build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

run: build-deps binary
	@./$(BUILD_DIR)/tarnwick $(ARGS)

bench: deps build
	@./bench/run.sh $(BUILD_DIR)

# Every test but the two that read the whole standard library (label "corpus": about twenty
# minutes more under the sanitizers on two cores); ASAN_CORPUS=1 runs them too.
test-asan: deps
	@cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DTARNWICK_SANITIZE=ON -DTARNWICK_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_DIR) -j $(JOBS)
	@cd $(ASAN_DIR) && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j $(JOBS) \
	  $(if $(ASAN_CORPUS),,-LE corpus)

# ThreadSanitizer over the unit tests, the end-to-end cases and the comparison of one thread with
# eight (the CPython conformance and fix round trips are left to the other builds: too slow here).
test-tsan: deps
	@cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_SANITIZE=thread \
	  -DTARNWICK_BENCH=OFF >/dev/null
	@cmake --build $(TSAN_DIR) -j $(JOBS)
	@cd $(TSAN_DIR) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  ctest --output-on-failure -j $(JOBS) -E '^(conformance|roundtrip)/'

fuzz-deps: deps
	$(call install_missing,$(FUZZ_PACKAGES))

# Every libFuzzer target (tests/fuzz) under AddressSanitizer and UndefinedBehaviorSanitizer, for
# FUZZ_SECONDS each, one after the other; FUZZ_TARGETS picks some, e.g. FUZZ_TARGETS=fuzz_glob.
fuzz: fuzz-deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -DTARNWICK_FUZZ=ON \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS)
	@./tests/fuzz/run.sh $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# The man page is made from the help texts by help2man, which only these targets need.
man-deps:
	$(call install_missing,help2man)

# The binary into $(DESTDIR)$(PREFIX)/bin, the man page into $(DESTDIR)$(PREFIX)/share/man/man1.
install: build-deps binary man-deps
	@cmake -S . -B $(BUILD_DIR) >/dev/null
	@cmake --build $(BUILD_DIR) --target man
	@DESTDIR=$(DESTDIR) cmake --install $(BUILD_DIR) --prefix $(PREFIX) --strip

# A Debian package in $(BUILD_DIR), depending on the shared libraries the binary links.
deb: build-deps binary man-deps
	@cmake -S . -B $(BUILD_DIR) >/dev/null
	@cmake --build $(BUILD_DIR) --target man
	@cd $(BUILD_DIR) && cpack -G DEB

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(TSAN_DIR) $(FUZZ_DIR)
