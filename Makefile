# Two commands set everything up on a fresh Debian 12 machine:
#   make play   installs what is missing, builds and starts the game
#   make test   the same, then runs every test
BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)

.PHONY: all setup configure build play test bench fuzz test-asan format tidy clean install web web-serve pictures

all: build

setup:
	@scripts/setup.sh $(SETUP_FLAGS)

# CMAKE_FLAGS reach every native configure: .ci/run sets -DKNL_WERROR=ON.
configure: setup
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Only the game, its sheet and the simulator: the tests, benchmarks and the
# web page's tools wait for make test.
play: SETUP_FLAGS := --game
play: configure
	@cmake --build $(BUILD) -j $(JOBS) --target karstenelumdra karstenelumdra-sim sprite_sheet
	cd $(BUILD) && ./karstenelumdra

# The page first, so that its browser tests run too; each skipped test is
# listed after the run with its reason.
test: build web
	@results=$(abspath $(BUILD))/ctest-results.xml; \
	  ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --output-junit $$results; status=$$?; \
	  scripts/skipped_tests.py $$results; exit $$status

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The README's picture of the selection screen, from the game as it is built.
pictures: build
	scripts/selection_picture.sh $(BUILD) docs/selection.png

bench: build
	$(BUILD)/bench/knl_bench
	$(BUILD)/bench/net_bench
	$(BUILD)/bench/sound_bench

# The whole test suite and the simulator soak under AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build folder of their own.
ASAN_BUILD ?= build-asan
test-asan: setup
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DKNL_SANITIZE=ON -DKNL_BUILD_APP=OFF -DKNL_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@results=$(abspath $(ASAN_BUILD))/ctest-results.xml; \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) --output-junit $$results; status=$$?; \
	  scripts/skipped_tests.py $$results; exit $$status

# Builds the fuzzers with clang in their own folder and runs each for
# FUZZ_SECONDS over its corpus: the BMP loader, seeded from tests/data/bmp and
# from the files that bmp_test writes into $(BUILD)/bmp_seed_corpus, then the
# network message decoder, seeded from what packet_test writes into
# $(BUILD)/packet_seed_corpus, the replay reader, seeded from tests/data/replay, the
# relay's decoder and rooms, seeded from what relay_test writes, and the datagram link.
# Crashes land in findings/.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 300
FUZZ_CORPUS ?= $(FUZZ_BUILD)/corpus
PACKET_CORPUS ?= $(FUZZ_BUILD)/packet_corpus
REPLAY_CORPUS ?= $(FUZZ_BUILD)/replay_corpus
fuzz: setup
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKNL_FUZZ=ON \
	  -DKNL_BUILD_APP=OFF -DKNL_BUILD_TESTS=OFF -DKNL_BUILD_BENCH=OFF
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target bmp_fuzz packet_fuzz replay_fuzz relay_fuzz datagram_link_fuzz
	@mkdir -p $(FUZZ_CORPUS) $(PACKET_CORPUS) $(REPLAY_CORPUS) $(FUZZ_BUILD)/findings
	cp -n tests/data/bmp/*.bmp $(wildcard $(BUILD)/bmp_seed_corpus/*.bmp) $(FUZZ_CORPUS)/ 2>/dev/null || true
	$(FUZZ_BUILD)/tools/fuzz/bmp_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -timeout=10 \
	  -rss_limit_mb=2048 -artifact_prefix=$(FUZZ_BUILD)/findings/ $(FUZZ_CORPUS)
	cp -n $(wildcard $(BUILD)/packet_seed_corpus/*.bin) $(PACKET_CORPUS)/ 2>/dev/null || true
	$(FUZZ_BUILD)/tools/fuzz/packet_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=2048 -timeout=10 \
	  -rss_limit_mb=2048 -artifact_prefix=$(FUZZ_BUILD)/findings/packet- $(PACKET_CORPUS)
	cp -n tests/data/replay/*.knlr $(REPLAY_CORPUS)/ 2>/dev/null || true
	$(FUZZ_BUILD)/tools/fuzz/replay_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -timeout=10 \
	  -rss_limit_mb=2048 -artifact_prefix=$(FUZZ_BUILD)/findings/replay- $(REPLAY_CORPUS)
	@mkdir -p $(FUZZ_BUILD)/relay_corpus
	cp -n $(wildcard $(BUILD)/relay_seed_corpus/*.bin) $(FUZZ_BUILD)/relay_corpus/ 2>/dev/null || true
	$(FUZZ_BUILD)/tools/fuzz/relay_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=2048 -timeout=10 \
	  -rss_limit_mb=2048 -artifact_prefix=$(FUZZ_BUILD)/findings/relay- $(FUZZ_BUILD)/relay_corpus
	@mkdir -p $(FUZZ_BUILD)/datagram_link_corpus
	$(FUZZ_BUILD)/tools/fuzz/datagram_link_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -timeout=10 \
	  -rss_limit_mb=2048 -artifact_prefix=$(FUZZ_BUILD)/findings/datagram-link- $(FUZZ_BUILD)/datagram_link_corpus

# The game as a web page in $(WEB_BUILD)/, built by Emscripten; the font tables
# and the sheet come from the native generators, built first in $(BUILD)/.
WEB_BUILD ?= build-web
PORT ?= 0
# Emscripten's JS tools need Debian's node modules, which a node from elsewhere does not search.
web: export NODE_PATH := /usr/share/nodejs
web: configure
	@cmake --build $(BUILD) -j $(JOBS) --target fontgen spritegen
	@emcmake cmake -S . -B $(WEB_BUILD) -G Ninja -DKNL_HOST_BUILD=$(abspath $(BUILD)) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(WEB_BUILD) -j $(JOBS)

# Serves $(WEB_BUILD)/ on 127.0.0.1, on a free port or PORT=N.
web-serve:
	@scripts/web_serve.sh $(WEB_BUILD) $(PORT)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# clang-tidy with the checked-in .clang-tidy over the Qt-free libraries, on the
# compile commands of $(BUILD); any finding fails. Every source folder counts
# but the shells, the tools that are programs of their own, the tests and the
# benchmarks (TIDY_SKIP), so a new library is covered from its first file.
TIDY_SKIP ?= app|web|tests|bench|tools/fuzz|tools/fontgen|tools/spritegen|$(BUILD)
tidy: build
	run-clang-tidy -p $(BUILD) -quiet -j $(JOBS) -extra-arg=-Wno-error -extra-arg=-Wno-unknown-warning-option \
	  '^$(CURDIR)/(?!($(TIDY_SKIP))/).*\.cpp$$' >$(BUILD)/tidy.log 2>&1 \
	  || { grep -v '^clang-tidy\|warnings\? generated\|^Suppressed\|^Use -header-filter\|NOLINT' $(BUILD)/tidy.log; exit 1; }
	@echo "tidy: no findings"

clean:
	rm -rf $(BUILD)
