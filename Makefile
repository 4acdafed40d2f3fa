# The two commands of the README. Each installs the missing Debian packages first, then builds
# what is out of date.
#   make play   builds the programs and the data file (release preset) and plays the intro from
#               the build directory
#   make test   builds the debug preset with warnings as errors and runs the tests
# And for packagers:
#   make deb            the Debian package, build/deb/vorintro_VERSION_ARCH.deb (deb preset)
#   make test-package   `cmake --install` into a scratch folder and the .deb, checked with
#                       dpkg-deb, lintian, desktop-file-validate, appstreamcli and man
.PHONY: play test asan format-check deb test-package clean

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

format-check:
	@scripts/install-deps.sh test
	@scripts/check-format.sh

deb:
	@scripts/install-deps.sh package
	@cmake --preset deb -DVORINTRO_WERROR=ON >/dev/null
	@cmake --build --preset deb
	@rm -f build/deb/vorintro_*.deb
	@cd build/deb && cpack -G DEB >/dev/null && ls "$$PWD"/vorintro_*.deb

test-package:
	@scripts/install-deps.sh package
	@scripts/test-package.sh

clean:
	rm -rf build
