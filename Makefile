# korvabine: `make run` builds and starts the program, `make test` checks layout, which folders
# include which, local names and function lengths, builds the test tree and runs the tests,
# `make bench` builds the benchmark programs. All install the Debian packages they need first.
JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
TEST_DIR := build/test
CMAKE_GEN := -G Ninja
# Automoc can miss Q_OBJECT headers that arrive with a pull into an existing build folder;
# dropping its stamps makes it rescan (only changed headers are run through moc again).
moc_rescan = find $(1) -path '*_autogen/timestamp' -delete 2>/dev/null || true

.PHONY: all deps release bench testbuild formatcheck floorcheck namecheck run test clean

all: release

deps:
	@bash scripts/install-deps.sh

release: deps
	@cmake -S . -B $(RELEASE_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF >/dev/null
	@$(call moc_rescan,$(RELEASE_DIR))
	@cmake --build $(RELEASE_DIR) -j $(JOBS) --target korvabine

bench: release
	@cmake --build $(RELEASE_DIR) -j $(JOBS)

testbuild: deps
	@cmake -S . -B $(TEST_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKV_TESTS=ON -DKV_SANITIZE=ON -DKV_BENCH=OFF >/dev/null
	@$(call moc_rescan,$(TEST_DIR))
	@cmake --build $(TEST_DIR) -j $(JOBS)

run: release
	@$(RELEASE_DIR)/korvabine

formatcheck: deps
	@bash scripts/check-format.sh

# No folder of src/ includes a folder above it, and the libraries link what they include.
floorcheck:
	@python3 scripts/check-floors.py

# Reads the test tree's compile database and moc output, so it follows the build.
namecheck: testbuild
	@python3 scripts/check-names.py $(TEST_DIR) $(JOBS)

test: formatcheck floorcheck namecheck
	@# A failed test may leave read-only folders behind: open them before removing.
	@chmod -R u+rwX $(TEST_DIR)/testrun 2>/dev/null || true
	@rm -rf $(TEST_DIR)/testrun
	@cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf build
