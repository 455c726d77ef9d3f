# Two commands set everything up on a fresh Debian 12 machine:
#   make play   installs what is missing, builds and starts the game
#   make test   the same, then runs every test
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all setup configure build play test bench fuzz test-asan format clean

all: build

setup:
	@scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

play: build
	cd $(BUILD) && ./karstenelumdra

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build
	$(BUILD)/bench/knl_bench

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)
