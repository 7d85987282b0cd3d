# korvabine: `make run` builds and starts the program, `make test` builds everything and runs the tests.
# Both install the Debian packages they need first.
JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
TEST_DIR := build/test
CMAKE_GEN := -G Ninja

.PHONY: all deps release testbuild run test clean

all: release

deps:
	@bash scripts/install-deps.sh

release: deps
	@cmake -S . -B $(RELEASE_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DKV_BENCH=ON -DKV_TESTS=OFF >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS)

testbuild: deps
	@cmake -S . -B $(TEST_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKV_TESTS=ON -DKV_SANITIZE=ON -DKV_BENCH=OFF >/dev/null
	@cmake --build $(TEST_DIR) -j $(JOBS)

run: release
	@$(RELEASE_DIR)/korvabine

test: release testbuild
	@cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf build
