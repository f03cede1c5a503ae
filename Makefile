# Front door over CMake. `make run` builds and starts the viewer on the default level;
# `make test` builds and runs every test, in a plain and in a sanitizer configuration.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan

WEB_BUILD ?= build-web
WEB_PORT ?= 8000
# emscripten's JavaScript optimiser needs Debian's acorn, which a node from
# elsewhere does not find by itself.
WEB_ENV = NODE_PATH=/usr/share/nodejs$${NODE_PATH:+:$$NODE_PATH}

FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
# The short run of each target in `make test`.
TEST_FUZZ_SECONDS ?= 25

# No directory chatter from the nested makes under cmake --build: a failure
# stays easy to find in the output.
MAKEFLAGS += --no-print-directory

.PHONY: all run play install package test test-plain test-asan test-tsan test-fuzz test-web web web-serve fuzz-build bench bench-report fuzz deps clean

# The viewer, the tools and the default level; neither tests nor benchmarks.
all: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORL_TESTS=OFF -DQUORL_BENCH=OFF
	cmake --build $(BUILD) -j $(JOBS)

run: all
	$(BUILD)/bin/quorl

# `make install [PREFIX=/usr/local] [DESTDIR=/some/root]`: the programs, the default level,
# the desktop entry, the icons, the metainfo and the manual pages (see the README).
PREFIX ?= /usr/local
install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package $(BUILD)/quorl_VERSION_amd64.deb, made by CPack.
package: all
	cmake --build $(BUILD) --target package

# `make play LEVEL=my.json`: the level built beside its source and opened in
# the viewer, which shows every new build of it.
play: all
	@bash scripts/play.sh $(BUILD)/bin "$(LEVEL)"

deps:
	@bash scripts/deps.sh

test: 
	@bash scripts/deps.sh --test
	$(MAKE) test-fuzz test-plain test-asan test-tsan test-web

test-plain:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORL_TESTS=ON -DQUORL_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUORL_SANITIZE=ON -DQUORL_TESTS=ON -DQUORL_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# The viewer's threads under ThreadSanitizer: its unit tests and the end-to-end
# run in a real window. SDL draws with its software renderer, so that no GL
# driver's threads (not ours, not instrumented) are in the process;
# tests/tsan.supp names the third-party frames that are suppressed, and why.
test-tsan:
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORL_TSAN=ON -DQUORL_TESTS=ON -DQUORL_BENCH=OFF
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target test_app quorl quorl-shot quorl-level default_level
	TSAN_OPTIONS=suppressions=$(CURDIR)/tests/tsan.supp:halt_on_error=1 SDL_RENDER_DRIVER=software \
	  LIBGL_ALWAYS_SOFTWARE=1 $(TSAN_BUILD)/bin/test_app
	TSAN_OPTIONS=suppressions=$(CURDIR)/tests/tsan.supp bash tests/viewer_e2e.sh $(TSAN_BUILD)/bin .

# The viewer in a web page (emscripten): build-web/page holds index.html, the
# program and the default level, which the native build compiles.
web:
	@bash scripts/deps.sh --web
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS) --target default_level quorl quorl-shot quorl-level
	$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DQUORL_HOST_BIN=$(abspath $(BUILD))/bin "-DCMAKE_CROSSCOMPILING_EMULATOR=node;--no-experimental-fetch"
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)

# Serves the page on http://127.0.0.1:$(WEB_PORT)/ with the headers it needs.
web-serve: web
	node web/serve.mjs $(WEB_BUILD)/page $(WEB_PORT)

# The core's unit tests under node, and the page in a headless browser.
test-web: web
	ctest --test-dir $(WEB_BUILD) --output-on-failure -j $(JOBS)

# The fuzz targets, tests/fuzz/fuzz_NAME.cpp (clang with libFuzzer, ASan and
# UBSan), each seeded from its corpus: tests/fuzz/corpus for the level loader,
# tests/fuzz/corpus_NAME for the others.
FUZZ_TARGETS ?= level keyscript checkdump compile
FUZZ_CORPUS = c=tests/fuzz/corpus_$$t; [ $$t != level ] || c=tests/fuzz/corpus

fuzz-build:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORL_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

# For each target every corpus file as a regression, then a short time-boxed
# run from the corpus (quiet: what it finds and its final figures).
test-fuzz: fuzz-build
	@for t in $(FUZZ_TARGETS); do $(FUZZ_CORPUS); \
	  echo "== fuzz_$$t: $$c, then $(TEST_FUZZ_SECONDS) s of fuzzing"; \
	  $(FUZZ_BUILD)/bin/fuzz_$$t $$c/* || exit 1; \
	  d=$$(mktemp -d) && $(FUZZ_BUILD)/bin/fuzz_$$t -max_total_time=$(TEST_FUZZ_SECONDS) -timeout=10 -verbosity=0 \
	    -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/fuzz_$$t- $$d $$c; \
	  st=$$?; rm -rf $$d; [ $$st = 0 ] || exit $$st; \
	done

# `make fuzz FUZZ_SECONDS=3600 FUZZ_WORKERS=2` fuzzes every target at the same
# time, each for as long as asked on FUZZ_WORKERS workers. Each target works in
# tests/fuzz/findings/NAME/: what it finds there, the inputs it adds in corpus/,
# its workers' logs in fuzz-N.log.
FUZZ_WORKERS ?= $(JOBS)
fuzz: fuzz-build
	@pids=; for t in $(FUZZ_TARGETS); do $(FUZZ_CORPUS); \
	  f=$(CURDIR)/tests/fuzz/findings/$$t; mkdir -p $$f/corpus || exit 1; \
	  echo "== fuzz_$$t: $(FUZZ_SECONDS) s on $(FUZZ_WORKERS) workers, logs in $$f"; \
	  ( cd $$f && $(abspath $(FUZZ_BUILD))/bin/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	    -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix=$$f/ -jobs=$(FUZZ_WORKERS) \
	    -workers=$(FUZZ_WORKERS) corpus $(CURDIR)/$$c >/dev/null 2>&1 ) & pids="$$pids $$t:$$!"; \
	done; st=0; for p in $$pids; do wait $${p#*:} || { echo "fuzz_$${p%%:*} stopped on a finding"; st=1; }; done; \
	for t in $(FUZZ_TARGETS); do echo "== fuzz_$$t"; tail -n 12 tests/fuzz/findings/$$t/fuzz-*.log | grep -E '^(==>|stat::|==[0-9]+==|SUMMARY|artifact_prefix|Test unit written)'; done; \
	exit $$st

# Optimised build; the Google Benchmark suites, then the timedemo of a scripted
# walk through the default level.
bench:
	@bash scripts/deps.sh --bench
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUORL_TESTS=OFF -DQUORL_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	@for b in build-bench/bin/bench_*; do echo "== $$b"; $$b || exit 1; done
	@for size in 320x240 1280x960 1920x1080; do \
	  echo "== timedemo $$size"; \
	  build-bench/bin/quorl-shot build-bench/bin/level.boo --play levels/tour.keys --timedemo --size $$size || exit 1; \
	done

# Every figure of the README's Performance section: interleaved timedemos, the
# machine's limit, allocations, peak memory and instruction counts (callgrind).
bench-report:
	@bash scripts/deps.sh --bench
	bash scripts/bench_report.sh build-bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) $(WEB_BUILD) build-bench
