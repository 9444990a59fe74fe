# make run: install what is missing, build the program, install it into $(RUN_DIR), start it.
# make test: install what is missing, build every tree, run every test.
JOBS ?= $(shell nproc)
# The gcc tree, and the folder that make run installs the program into and
# starts it from: its settings file lives beside it there, out of reach of
# make clean and of rebuilds.
BUILD_DIR ?= build
RUN_DIR ?= installed
CMAKE_GEN = -G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
CTEST = ctest --output-on-failure --timeout 600 -j$(JOBS) --output-junit Testing/results.xml
# After each tree's tests: what skipped and why, and the tree's counts.
SKIPS = sh $(CURDIR)/tools/skips.sh Testing/results.xml
# Sanitizer reports fail the test that shows them. Qt and fontconfig keep some allocations to
# process exit on purpose; tools/lsan.supp names those third-party frames only.
ASAN_ENV = ASAN_OPTIONS=detect_leaks=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
TSAN_ENV = TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

.PHONY: run test deps configure build build-tsan build-asan bench clean

deps:
	@sh tools/deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD_DIR) -j$(JOBS)

run: configure
	cmake --build $(BUILD_DIR) -j$(JOBS) --target vellxnet
	cmake --install $(BUILD_DIR) --prefix $(RUN_DIR)
	$(RUN_DIR)/bin/vellxnet

# The core under ThreadSanitizer; everything, window included, under
# Address/UndefinedBehaviorSanitizer with clang, which also builds and runs the fuzz targets.
build-tsan: deps
	cmake -S . -B build-tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DVX_GUI=OFF -DVX_BENCH=OFF \
	  -DVX_SANITIZE=thread
	cmake --build build-tsan -j$(JOBS)

build-asan: deps
	cmake -S . -B build-asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DVX_GUI=ON -DVX_BENCH=OFF \
	  -DCMAKE_CXX_COMPILER=clang++ -DVX_SANITIZE=address,undefined -DVX_FUZZ=ON
	cmake --build build-asan -j$(JOBS)

test: build build-tsan build-asan
	cd build-tsan && rm -f Testing/results.xml && { $(TSAN_ENV) $(CTEST); r=$$?; $(SKIPS) build-tsan; exit $$r; }
	cd build-asan && rm -f Testing/results.xml && { $(ASAN_ENV) $(CTEST); r=$$?; $(SKIPS) build-asan; exit $$r; }
	cd $(BUILD_DIR) && rm -f Testing/results.xml && { $(CTEST); r=$$?; $(SKIPS) $(BUILD_DIR); exit $$r; }

bench: configure
	cmake --build $(BUILD_DIR) -j$(JOBS) --target benchmarks

clean:
	rm -rf $(BUILD_DIR) build-tsan build-asan
