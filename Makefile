# The two commands of the README. Each installs the missing Debian packages first, then builds
# what is out of date.
#   make play   builds the programs and the data file (release preset) and plays the intro from
#               the build directory
#   make test   builds the debug preset with warnings as errors and runs the tests
#   make web    builds the web player into build/web (its assets from the release preset)
#   make test-web      builds the web player and runs its tests in Chromium
#   make serve-web     serves build/web on http://localhost:8000/
# and for CI: make asan (the suite under AddressSanitizer and UBSan), make tsan (the suites with
# threads under ThreadSanitizer), make fuzz (each fuzz target for a minute), make valgrind (the
# recorder under memcheck), make format-check; and for packagers:
#   make deb            the Debian package, build/deb/vorintro_VERSION_ARCH.deb (deb preset)
#   make test-package   `cmake --install` into a scratch folder and the .deb, checked with
#                       dpkg-deb, lintian, apt, dpkg, desktop-file-validate, appstreamcli and man
.PHONY: play test asan tsan fuzz valgrind format-check web test-web serve-web deb test-package clean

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
	@scripts/install-deps.sh test check
	@cmake --preset tsan -DVORINTRO_WERROR=ON >/dev/null
	@cmake --build --preset tsan
	@ctest --preset tsan

fuzz:
	@scripts/install-deps.sh test check
	@scripts/fuzz.sh 60

valgrind:
	@scripts/install-deps.sh test check
	@scripts/valgrind-capture.sh

format-check:
	@scripts/install-deps.sh test
	@scripts/check-format.sh

web:
	@scripts/install-deps.sh web
	@cmake --preset release >/dev/null
	@cmake --build --preset release --target vorintro_logo_source vorintro_assets_data vorintro-font-source vorintro-assets
	@cmake --preset wasm -DVORINTRO_WERROR=ON >/dev/null
	@cmake --build --preset wasm

# The tests' reference frames come from the release build's recorder; playwright-core goes into
# build/web-tests, never globally, and drives the system's Chromium (no browser download).
test-web: web
	@cmake --build --preset release --target vorintro-capture
	@mkdir -p build/web-tests
	@cp tests/web/package.json tests/web/package-lock.json build/web-tests/
	@cd build/web-tests && npm ci --no-audit --no-fund --loglevel=error
	@NODE_PATH=build/web-tests/node_modules node --test tests/web/player.test.cjs

serve-web: web
	python3 -m http.server -d build/web 8000

deb:
	@scripts/install-deps.sh package
	@cmake --preset deb -DVORINTRO_WERROR=OFF >/dev/null
	@cmake --build --preset deb
	@rm -f build/deb/vorintro_*.deb
	@cd build/deb && cpack -G DEB >/dev/null && ls "$$PWD"/vorintro_*.deb

test-package:
	@scripts/install-deps.sh package
	@scripts/test-package.sh

clean:
	rm -rf build
