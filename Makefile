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

PACKAGES := g++ cmake make git python3 libcli11-dev libtomlplusplus-dev nlohmann-json3-dev \
            libicu-dev libfmt-dev libgtest-dev libgmock-dev libbenchmark-dev
# Only `make fuzz` needs these.
FUZZ_PACKAGES := clang libfuzzer-14-dev

.PHONY: deps fuzz-deps build test run bench test-asan test-tsan fuzz clean install deb man-deps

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

deps:
	$(call install_missing,$(PACKAGES))
	@# The SARIF schema check runs on node; a machine without it gets Debian's.
	@command -v npm >/dev/null 2>&1 || { apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y nodejs npm; }
	@[ -d tests/sarif/node_modules ] || (cd tests/sarif && npm ci --no-audit --no-fund)

build:
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: deps build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

run: deps build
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
install: build man-deps
	@cmake -S . -B $(BUILD_DIR) >/dev/null
	@cmake --build $(BUILD_DIR) --target man
	@DESTDIR=$(DESTDIR) cmake --install $(BUILD_DIR) --prefix $(PREFIX) --strip

# A Debian package in $(BUILD_DIR), depending on the shared libraries the binary links.
deb: build man-deps
	@cmake -S . -B $(BUILD_DIR) >/dev/null
	@cmake --build $(BUILD_DIR) --target man
	@cd $(BUILD_DIR) && cpack -G DEB

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(TSAN_DIR) $(FUZZ_DIR)
