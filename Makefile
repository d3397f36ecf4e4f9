# Keelwright: the commands that matter. Each target installs what is missing first.
#   make run    build the 64-bit program and start it under Wine
#   make test   build all three presets and run every test (native and under Wine)

PRESETS := native win32 win64
SHELL := /bin/bash

.PHONY: all deps build test test-native test-wine run bench clean $(addprefix build-,$(PRESETS))

all: build

deps:
	@bash scripts/install-deps.sh

build: deps $(addprefix build-,$(PRESETS))

build-%: deps
	@cmake --preset $* >/dev/null
	@cmake --build --preset $*

test: build
	@$(MAKE) --no-print-directory test-native test-wine

test-native:
	@echo "== native tests (AddressSanitizer, UBSan)"
	@ctest --preset native

test-wine:
	@echo "== Windows tests under Wine (64-bit build)"
	@bash scripts/wine-session.sh ctest --preset win64

run: deps build-win64
	@bash scripts/run.sh build/win64/app/Keelwright.exe

bench: build
	@bash scripts/bench.sh

clean:
	rm -rf build dist
