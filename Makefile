# A thin front for CMake: `make run`, `make test`, `make bench`, `make fuzz`.
BUILD ?= build
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)
# Where `make install` puts the program; DESTDIR, when set, is prepended to it (staged installs).
PREFIX ?= /usr/local
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
# CMake's own make runs below this one and would otherwise announce every folder it enters.
MAKEFLAGS += --no-print-directory

.PHONY: all deps build program run test bench fuzz install clean

all: build

deps:
	@scripts/install-deps

# CMake writes the Makefile only when a configure succeeds, so a failed one runs again.
$(BUILD)/Makefile:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: deps $(BUILD)/Makefile
	@cmake --build $(BUILD) -j $(JOBS)

program: deps $(BUILD)/Makefile
	@cmake --build $(BUILD) -j $(JOBS) --target inkveil

run: program
	$(BUILD)/host/inkveil

test: build
	JOBS=$(JOBS) scripts/run-tests $(BUILD)

bench: build
	scripts/run-bench $(BUILD)

# Each fuzz target for FUZZ_SECONDS (default 60): `FUZZ_SECONDS=600 make fuzz`.
fuzz:
	@scripts/install-deps --fuzz
	scripts/run-fuzz $(FUZZ_BUILD)

install: program
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --strip --prefix "$(PREFIX)"

# Every folder that the targets above and scripts/run-tests (<build>-asan, <build>-tsan) make.
clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-tsan $(FUZZ_BUILD)
