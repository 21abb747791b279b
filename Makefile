# Halvora: the desktop host, its front end and the local service.
#   make run   build everything and open the desktop program against the local service with demo data
#   make test  every test layer, ending with one line "N passed, N failed"

BUILD_TYPE ?= Release
CMAKE_DIR  := build/cmake
WEB_DIR    := build/web
JOBS       ?= $(shell nproc)

.PHONY: all setup build web cpp run test test-cpp test-unit test-e2e bench lint format clean

all: build

setup:
	@scripts/setup

web: setup
	npm run --silent build

cpp: setup web
	cmake -S . -B $(CMAKE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DHALVORA_WEB_DIR=$(abspath $(WEB_DIR)) >/dev/null
	cmake --build $(CMAKE_DIR) -j $(JOBS)

build: web cpp

run: build
	@scripts/run

test: setup
	@scripts/test-all

test-cpp: build
	@scripts/test-all cpp

test-unit: setup
	@scripts/test-all unit

test-e2e: build
	@scripts/test-all e2e

bench: build
	@scripts/bench

lint: setup
	npx tsc -p tsconfig.json --noEmit
	npx eslint client e2e
	find host service content -name '*.cpp' -o -name '*.hpp' | xargs -r clang-format --dry-run --Werror

format:
	find host service content -name '*.cpp' -o -name '*.hpp' | xargs -r clang-format -i

clean:
	rm -rf build test-results playwright-report
