# Halvora: the desktop host, its front end and the local service.
#   make run   build everything and open the desktop program against the local service with demo data
#   make test  every test layer, ending with one line "N passed, N failed"

BUILD_TYPE ?= Release
CMAKE_DIR  := build/cmake
WEB_DIR    := build/web
JOBS       ?= $(shell nproc)

.PHONY: all setup build web cpp run package test test-cpp test-unit test-e2e bench fuzz lint format clean

all: build

# Each step runs only when its inputs changed, so a build with nothing changed
# takes a moment: the setup when its script or the lockfile changed, the front
# end when a source changed (directories count, for files added or removed).
SETUP_STAMP := build/.setup-done
WEB_STAMP   := $(WEB_DIR)/index.html
WEB_INPUTS  := $(shell find client -type d -o -type f -not -name '*.test.ts' -not -name '*.test.tsx') \
               vite.config.ts tsconfig.json package-lock.json

setup: $(SETUP_STAMP)

$(SETUP_STAMP): scripts/setup package-lock.json
	@scripts/setup
	@mkdir -p build && touch $@

web: $(WEB_STAMP)

$(WEB_STAMP): $(SETUP_STAMP) $(WEB_INPUTS)
	npm run --silent build
	@touch $@

cpp: setup web
	cmake -S . -B $(CMAKE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DHALVORA_WEB_DIR=$(abspath $(WEB_DIR)) >/dev/null
	cmake --build $(CMAKE_DIR) -j $(JOBS)

build: web cpp

run: build
	@scripts/run

# The Debian packages halvora and halvora-service, into build/packages.
package: build
	@HALVORA_BUILD_DIR=$(CMAKE_DIR) HALVORA_WEB_DIR=$(WEB_DIR) scripts/package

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

# The service's fuzz targets under clang with sanitizers, each for FUZZ_SECONDS (not in CI).
FUZZ_DIR     := build/fuzz
FUZZ_SECONDS ?= 90
FUZZ_TARGETS := auth hub_reader json_body
fuzz:
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DHALVORA_FUZZ=ON -DHALVORA_BENCHMARKS=OFF \
	  -DHALVORA_WEB_DIR=$(abspath $(WEB_DIR)) >/dev/null
	cmake --build $(FUZZ_DIR) -j $(JOBS) $(addprefix --target halvora_service_fuzz_,$(FUZZ_TARGETS))
	@# Request bodies nested hundreds of thousands deep (they once overflowed a handler's stack):
	@# seeds for the JSON target, whose inputs may be as large as a request body.
	@mkdir -p $(FUZZ_DIR)/seeds/json_body && cd $(FUZZ_DIR)/seeds/json_body && \
	  { printf '\000{"tourState":'; head -c 300000 /dev/zero | tr '\0' '['; } >deep-preferences && \
	  { printf '\001{"patientId":"p","diagnosis":"d","consultationFee":5,"x":'; \
	    head -c 300000 /dev/zero | tr '\0' '['; } >deep-consultation && \
	  { printf '\002{"messages":[],"patientContext":'; \
	    for i in $$(seq 2000); do printf '{"a":{"a":{"a":{"a":{"a":'; done; } >deep-context && \
	  printf '\003\000\020\000\000[]' >amplified-template && \
	  { printf '\000{"tourState":'; printf '%.0s[' $$(seq 31); printf '%.0s]' $$(seq 31); \
	    printf '}'; } >depth-limit
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_DIR)/corpus/$$t $(FUZZ_DIR)/seeds/$$t; \
	  case $$t in json_body) extra=-max_len=1100000;; *) extra=;; esac; \
	  echo "== fuzz $$t ($(FUZZ_SECONDS) s) =="; \
	  $(FUZZ_DIR)/service/halvora_service_fuzz_$$t $(FUZZ_DIR)/corpus/$$t $(FUZZ_DIR)/seeds/$$t \
	    $$extra -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 >$(FUZZ_DIR)/$$t.log 2>&1; rc=$$?; \
	  grep -E 'stat::number_of_executed_units|stat::new_units_added' $(FUZZ_DIR)/$$t.log; \
	  if [ $$rc -ne 0 ]; then tail -40 $(FUZZ_DIR)/$$t.log; exit 1; fi; \
	done

lint: setup
	npx tsc -p tsconfig.json --noEmit
	npx eslint client e2e
	find host service content -name '*.cpp' -o -name '*.hpp' | xargs -r clang-format --dry-run --Werror

format:
	find host service content -name '*.cpp' -o -name '*.hpp' | xargs -r clang-format -i

clean:
	rm -rf build test-results playwright-report
