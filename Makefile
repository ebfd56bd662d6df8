# The two everyday commands: `make run` (set up, build, serve the demo shop) and `make test`.
JOBS ?= $(shell n=$$(nproc); m=$$(awk '/MemAvailable/ {print int($$2/2600000)}' /proc/meminfo); [ $$m -lt 1 ] && m=1; [ $$m -lt $$n ] && n=$$m; echo $$n)
PORT ?= 8080
DATA ?= ./data

.PHONY: setup build run test bench clean

setup:
	@bash scripts/setup

build: setup
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIMVEX_TESTS=OFF >/dev/null
	@ninja -C build -j $(JOBS) checks brimvex

run: build
	./build/brimvex -demo -port $(PORT) -data $(DATA)

# Tests run in a build of their own with AddressSanitizer and UndefinedBehaviorSanitizer.
test: setup
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRIMVEX_SANITIZE=ON >/dev/null
	@ninja -C build-asan -j $(JOBS)
	@cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --output-on-failure -j $(JOBS) --timeout 600

bench: setup
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRIMVEX_TESTS=OFF -DBRIMVEX_BENCH=ON >/dev/null
	@ninja -C build-bench -j $(JOBS)
	@for b in build-bench/bench/*_bench; do $$b; done

clean:
	rm -rf build build-asan build-bench
