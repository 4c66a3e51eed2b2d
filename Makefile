# NORB: `make run` starts the program on the stand-ins; `make test` runs every suite.
# Both install what is missing first, and rebuild only what changed.

SHELL := /bin/bash
BUILD := build
HOST_BUILD := $(BUILD)/host
JOBS ?= 2
PLATFORM_URL ?= http://127.0.0.1:28991
WEBSITE_URL ?= http://127.0.0.1:28991
export VITE_NORB_PLATFORM_URL := $(PLATFORM_URL)
export VITE_NORB_WEBSITE_URL := $(WEBSITE_URL)

PROGRAM := $(HOST_BUILD)/norb
UI_SOURCES := $(shell find ui/shell ui/engine ui/conversation ui/workspace ui/platform ui/assets \
	-type f 2>/dev/null) ui/vite.config.ts ui/tsconfig.json ui/package.json
SIM_SOURCES := $(shell find sim -path sim/node_modules -prune -o -path '*/dist' -prune -o -type f -print 2>/dev/null)

.PHONY: all deps build host ui sim sidecar run test bench lint format clean

all: build

$(BUILD)/.deps: tools/install-deps.sh
	@mkdir -p $(BUILD)
	@tools/install-deps.sh
	@touch $@

deps: $(BUILD)/.deps

# npm packages, reinstalled when a lock file changes.
%/node_modules/.package-lock.json: %/package-lock.json | $(BUILD)/.deps
	cd $* && npm ci --no-audit --no-fund --loglevel=error
	@touch $@

ui/dist/index.html: ui/node_modules/.package-lock.json $(UI_SOURCES)
	cd ui && npm run --silent build -- --logLevel warn

ui: ui/dist/index.html

$(HOST_BUILD)/CMakeCache.txt: | $(BUILD)/.deps
	cmake -S host -B $(HOST_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DNORB_PLATFORM_URL=$(PLATFORM_URL) > /dev/null

host: $(HOST_BUILD)/CMakeCache.txt ui/dist/index.html
	cmake --build $(HOST_BUILD) -j$(JOBS)

sim/engine/dist/index.js sim/platform/dist/index.js &: sim/node_modules/.package-lock.json $(SIM_SOURCES)
	cd sim && npm run --silent build

sim: sim/engine/dist/index.js

# The stand-in Engine laid out as the program's `sidecar` folder: a Node
# runtime named as the supervisor looks for it, and dist/index.js.
sidecar: sim host
	@mkdir -p $(HOST_BUILD)/sidecar/dist
	@ln -sfn "$$(command -v node)" $(HOST_BUILD)/sidecar/node
	@cp sim/engine/dist/index.js $(HOST_BUILD)/sidecar/dist/index.js

HAS_SIM := $(wildcard sim/package-lock.json)

build: host $(if $(HAS_SIM),sidecar) e2e/node_modules/.package-lock.json

run: build
	@TOUR=$(TOUR) tools/run.sh $(PROGRAM)

test: build
	@tools/run-tests.sh

bench: build
	@tools/bench.sh

lint: build
	@tools/run-tests.sh lint

format:
	clang-format -i $$(git ls-files 'host/*.cpp' 'host/*.hpp')
	cd ui && npx prettier --write . > /dev/null
	cd e2e && npx prettier --write . > /dev/null
	cd sim && npx prettier --write . > /dev/null

clean:
	rm -rf $(BUILD) ui/dist sim/engine/dist sim/platform/dist
