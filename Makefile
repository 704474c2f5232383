# The front door: `make run` plays, `make test` checks everything.
SHELL := /bin/bash
.SHELLFLAGS := -o pipefail -c
BUILD ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)
# The game pass's tests mostly wait for the game (start delays, battles, timeouts) rather than
# compute, so more of them run at once than there are cores; tests/CMakeLists.txt keeps the
# end-to-end scripts to their lanes.
GAME_TEST_JOBS ?= 5
# The sanitizer pass compiles with clang: its test files cost a quarter less processor time to
# compile than with g++, and with the game's pass on g++ both compilers' warnings stay errors.
ASAN_CXX ?= clang++
CMAKE_FLAGS ?=
SOAK_BATTLES ?= 10000
FUZZ_SECONDS ?= 60

PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: deps build-deps test-deps build run test game-build game-test asan-test bench soak fuzz \
  clean install uninstall package

deps:
	@scripts/install-deps

# What compiling needs comes first; what only the tests need (an X server, the package tools)
# can install while the compilers run.
build-deps:
	@scripts/install-deps --build

test-deps:
	@scripts/install-deps --test 2>&1 | sed -u 's/^/[deps] /'

# The game and its data only (pictures, sounds, fonts, the settings file, and the icons, manual
# page and metadata an install takes), not the tests: a first `make run` waits for no more than
# the game itself. `make test` builds the rest, and `cmake --build build` everything.
build: build-deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target veltrach install_data

run: build
	$(BUILD)/veltrach

# The game, its pictures, menu entry, icons, metadata and manual page under $(PREFIX) (inside
# $(DESTDIR) when given), and the rendezvous service with its manual page and systemd unit;
# uninstall removes what the last install put there.
install: build
	@cmake --build $(BUILD) -j $(JOBS) --target veltrach-rendezvous
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)

uninstall:
	DESTDIR="$(DESTDIR)" cmake --build $(BUILD) --target uninstall

# $(BUILD)/veltrach_<version>_<arch>.deb, and veltrach-rendezvous_<version>_<arch>.deb beside it
package: build
	@cmake --build $(BUILD) -j $(JOBS) --target veltrach-rendezvous
	cd $(BUILD) && cpack -G DEB

# Two passes side by side. The game's pass builds the real program and what drives it, then runs
# the end-to-end tests under Xvfb, the SDL backend's tests, the package, the checks of the
# sources and the art tools' determinism. The sanitizer pass builds the headless unit tests and
# the soak with AddressSanitizer and UndefinedBehaviorSanitizer, at a lower priority since the
# end-to-end tests share the machine, and runs them (one ctest entry per test file).
# `cmake --build build && ctest --test-dir build` still builds and runs everything without the
# sanitizers. Each line of the two passes is marked with the pass it comes from; each build keeps its own
# jobs rather than share make's. The packages only the tests need (clang among them) install
# while the game compiles; the sanitizer pass, which gets little of the machine until then,
# starts once they are in.
test: build-deps
	@$(MAKE) --no-print-directory -j 3 game-test asan-test

game-build: build-deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@env -u MAKEFLAGS -u MAKELEVEL cmake --build $(BUILD) -j $(JOBS) --target game_checks 2>&1 | sed -u 's/^/[game] /'

game-test: game-build test-deps
	@cd $(BUILD) && ctest --output-on-failure -j $(GAME_TEST_JOBS) -LE 'unit|soak|layers' 2>&1 | sed -u 's/^/[game] /'

asan-test: build-deps test-deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=$(ASAN_CXX) \
	  -DVELTRACH_SANITIZE=ON -DVELTRACH_E2E=OFF $(CMAKE_FLAGS) >/dev/null
	@env -u MAKEFLAGS -u MAKELEVEL nice -n 15 cmake --build $(ASAN_BUILD) -j $(JOBS) --target unit_checks 2>&1 | \
	  sed -u 's/^/[asan] /'
	@cd $(ASAN_BUILD) && nice -n 15 ctest --output-on-failure -j $(JOBS) -LE 'source|art|sdl' 2>&1 | \
	  sed -u 's/^/[asan] /'

# Release figures: frame costs against a memcpy of one frame, presenting, battle start and
# frame pacing of the real binary under Xvfb. The summary ends with frame_vs_memcpy.
bench: deps
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DVELTRACH_BENCH=ON \
	  -DVELTRACH_E2E=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target benchmarks
	@scripts/bench-summary $(BENCH_BUILD)

soak: build-deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target soak
	$(BUILD)/tests/soak/soak $(SOAK_BATTLES)

fuzz:
	@scripts/install-deps --with-fuzz
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DVELTRACH_FUZZ=ON -DVELTRACH_SANITIZE=ON -DVELTRACH_E2E=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target settings_fuzz bitmap_fuzz replay_fuzz net_fuzz rendezvous_fuzz
	@scripts/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)
