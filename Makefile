# Set-up, build, run and test. Everything installs what it needs first.
BUILD ?= build
APP ?= pelicast
JOBS ?= 2
CMAKE_FLAGS ?=

.PHONY: deps configure build run test clean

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

clean:
	rm -rf $(BUILD)
