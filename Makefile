# The two commands of the README. Each installs the missing Debian packages first, then builds
# what is out of date.
#   make play   builds the programs and the data file (release preset) and plays the intro from
#               the build directory
#   make test   builds the debug preset with warnings as errors and runs the tests
# and for CI: make asan (the suite under AddressSanitizer and UBSan), make tsan (the suites with
# threads under ThreadSanitizer), make fuzz (each fuzz target for a minute), make valgrind (the
# recorder under memcheck), make format-check.
.PHONY: play test asan tsan fuzz valgrind format-check clean

play:
	@scripts/install-deps.sh build
	@cmake --preset release >/dev/null
	@cmake --build --preset release --target vorintro vorintro-capture vorintro_assets_data
	@cd build/release && ./vorintro

test:
	@scripts/install-deps.sh test
	@cmake --preset debug -DVORINTRO_WERROR=ON >/dev/null
	@cmake --build --preset debug
	@ctest --preset debug

asan:
	@scripts/install-deps.sh test
	@cmake --preset asan -DVORINTRO_WERROR=ON >/dev/null
	@cmake --build --preset asan
	@ctest --preset asan

tsan:
	@scripts/install-deps.sh check
	@cmake --preset tsan -DVORINTRO_WERROR=ON >/dev/null
	@cmake --build --preset tsan
	@ctest --preset tsan

fuzz:
	@scripts/install-deps.sh check
	@scripts/fuzz.sh 60

valgrind:
	@scripts/install-deps.sh check
	@scripts/valgrind-capture.sh

format-check:
	@scripts/install-deps.sh test
	@scripts/check-format.sh

clean:
	rm -rf build
