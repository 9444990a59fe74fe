# make run: install what is missing, build, start the program.
# make test: install what is missing, build every tree, run every test.
JOBS ?= $(shell nproc)
CMAKE_GEN = -G Ninja
CTEST = ctest --output-on-failure --timeout 600 -j$(JOBS)

.PHONY: run test deps build build-tsan build-asan bench clean

deps:
	@sh tools/deps.sh

build: deps
	cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j$(JOBS)

run: build
	./build/app/vellxnet

# The core again under ThreadSanitizer, and under Address/UndefinedBehaviorSanitizer
# with clang, which also builds and runs the fuzz targets.
build-tsan: deps
	cmake -S . -B build-tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DVX_GUI=OFF -DVX_BENCH=OFF \
	  -DVX_SANITIZE=thread
	cmake --build build-tsan -j$(JOBS)

build-asan: deps
	cmake -S . -B build-asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DVX_GUI=OFF -DVX_BENCH=OFF \
	  -DCMAKE_CXX_COMPILER=clang++ -DVX_SANITIZE=address,undefined -DVX_FUZZ=ON
	cmake --build build-asan -j$(JOBS)

test: build build-tsan build-asan
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1 $(CTEST)
	cd build-asan && UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 $(CTEST)
	cd build && $(CTEST)

bench: build
	cmake --build build --target benchmarks

clean:
	rm -rf build build-tsan build-asan
