# Keelwright: the commands that matter. Each target installs what is missing first.
#   make run     build the 32-bit program (the one users get) and start it under Wine
#   make test    build all three presets and run every test (native and under Wine)
#   make bench   start-up, memory, size and imports, beside the same window and an empty one
#   make fuzz    each fuzz target for a minute
#   make lint    clang-format and clang-tidy over the whole tree
#   make dist    the release zips of both programs under dist/
#   make test-debian13   make test from a fresh clone in a Debian 13 root (scripts/debian13.sh)

PRESETS := native win32 win64
SHELL := /bin/bash

.PHONY: all deps build test test-debian13 run bench fuzz lint dist clean $(addprefix build-,$(PRESETS))

all: build

deps:
	@bash scripts/install-deps.sh

build: deps $(addprefix build-,$(PRESETS))

# A static pattern rule: make looks for no implicit rule for a phony target.
$(addprefix build-,$(PRESETS)): build-%: deps
	@cmake --preset $* >/dev/null
	@cmake --build --preset $*

test: build
	@bash scripts/test.sh

test-debian13:
	@bash scripts/debian13.sh

run: deps
	@bash scripts/run.sh

bench: build
	@bash scripts/bench.sh

fuzz: deps
	@bash scripts/fuzz.sh long

lint: deps build-native
	@bash scripts/lint.sh

dist: deps
	@bash scripts/dist.sh dist

clean:
	rm -rf build dist
