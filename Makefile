# Set-up, build, run and test. Everything installs what it needs first.
BUILD ?= build
APP ?= pelicast
JOBS ?= 2
CMAKE_FLAGS ?=

PREFIX ?= $(HOME)/.local

.PHONY: deps configure build run test test-sanitize fuzz bench screenshots package install clean

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display here: $(APP) needs a desktop session."; \
	  echo "Convert from the command line instead, for example:"; \
	  echo "  $(BUILD)/bin/$(APP)-cli -o ~/Videos/converted movie.mkv"; \
	  exit 0; \
	fi; \
	exec $(BUILD)/bin/$(APP)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Every test under AddressSanitizer and UndefinedBehaviorSanitizer, then the
# renderer and hand-off tests under ThreadSanitizer.
test-sanitize: deps
	@cmake -S . -B $(BUILD)-asan -DPELICAST_SANITIZE=address,undefined >/dev/null
	@cmake --build $(BUILD)-asan -j $(JOBS)
	@cd $(BUILD)-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)
	@cmake -S . -B $(BUILD)-tsan -DPELICAST_SANITIZE=thread >/dev/null
	@cmake --build $(BUILD)-tsan -j $(JOBS) --target source_handoff_tests
	@TSAN_OPTIONS=halt_on_error=1 $(BUILD)-tsan/bin/source_handoff_tests

# libFuzzer runs of FUZZ_SECONDS each (default 30) from seed corpora.
fuzz:
	@bash scripts/fuzz.sh

# Our command-line programs against the ffmpeg command line on the same work,
# our video encoders on their threads against one thread, and a batch of four
# files with --jobs 1 and 2 (with its projection to larger machines), and one
# case with text subtitles burnt in against none; writes bench/RESULTS.md.
# BENCH_ARGS="--runs 5 --cases 720p-ipod-h264" narrows it to cases,
# BENCH_ARGS="--batch-only" to the batch, BENCH_ARGS="--subtitles-only" to the
# subtitles;
# BENCH_ARGS="--quality-only [--threads N]" gives the threaded output's bit
# rate and PSNR against one thread's, untimed.
bench: deps
	@cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DPELICAST_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS) --target pelicast-cli gannetcast-cli bench_quantisers bench_window_batch bench_probe_time
	@python3 bench/run.py --build $(BUILD)-bench $(BENCH_ARGS)

# The windows and dialogs of both programs as PNG files, drawn without a
# display, into SHOTS (SHOTS=docs refreshes the README's pictures).
SHOTS ?= $(BUILD)/screenshots
screenshots: configure
	@cmake --build $(BUILD) -j $(JOBS) --target app_screenshots
	@QT_QPA_PLATFORM=offscreen $(BUILD)/bin/app_screenshots $(SHOTS)

# The Debian package of the four programs, written into $(BUILD)/.
package: build
	@cd $(BUILD) && cpack -G DEB

# Installs the programs, help, menu entries, icons and manual pages under
# PREFIX (default ~/.local: no root needed).
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)
	@if command -v update-desktop-database >/dev/null; then \
	  update-desktop-database -q $(PREFIX)/share/applications; fi

clean:
	rm -rf $(BUILD)
