# A thin front for CMake: `make run`, `make test`, `make bench`, `make fuzz`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps build run test bench fuzz install clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/host/inkveil

test: build
	scripts/run-tests $(BUILD)

bench: build
	scripts/run-bench $(BUILD)

install: build
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD)
