# The two commands of the README: `make run` and `make test`.
BUILD ?= build
CMAKE_FLAGS ?= -DRAYS_WERROR=ON

ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
PLAIN_BUILD ?= build-plain
# The web page, built with emscripten; `make web-run` serves it here.
WEB_BUILD ?= build-web
WEB_PORT ?= 8033
# A sanitizer report ends the run, with a status no test expects of a child.
SANITIZER_ENV = ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:exitcode=86 \
                UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:exitcode=87

# Running needs the program alone and the packages that build it; testing
# also the tests, the benchmarks, rays-tick-log and the packages they need.
PARTS = -DBUILD_TESTING=OFF -DRAYS_BENCH=OFF -DRAYS_TICK_LOG=OFF
DEPS_FLAGS =
test test-asan test-fuzz test-plain: PARTS = -DBUILD_TESTING=ON -DRAYS_BENCH=ON -DRAYS_TICK_LOG=ON
test test-asan test-fuzz test-plain test-web: DEPS_FLAGS = --test
# The page alone, or with its tests in WebAssembly and in a browser.
WEB_PARTS = -DBUILD_TESTING=OFF -DRAYS_BENCH=OFF
web web-run: DEPS_FLAGS = --web
test-web: WEB_PARTS = -DBUILD_TESTING=ON -DRAYS_BENCH=ON

.PHONY: run test test-asan test-fuzz test-plain test-web test-debian13 build deps clean web web-run windows \
        windows-x86_64 windows-i686 icon-tool test-windows test-windows-i686

deps:
	@scripts/install-deps $(DEPS_FLAGS)

# Configures FOLDER with ARGS (through LAUNCHER, emcmake for the page); the output is kept in FOLDER/configure.log,
# its warnings (a package not found, tests that will skip) are shown, and the
# whole log when it fails. Ninja where the folder is new: a folder the
# README's plain CMake line made first keeps its generator.
configure = mkdir -p $(1) && CMAKE_GENERATOR=Ninja $(3) cmake -S . -B $(1) $(2) >$(1)/configure.log 2>&1 \
	  || { cat $(1)/configure.log; exit 1; }; grep -A4 -E '^CMake Warning|will skip' $(1)/configure.log || true

build: deps
	@$(call configure,$(BUILD),$(CMAKE_FLAGS) $(PARTS))
	@cmake --build $(BUILD)

run: build
	$(BUILD)/rays

# The sanitizer, fuzz, plain, web and Windows builds first, so that ctest's
# summary closes the output. Everything the tests need is installed, so a
# skipped test is a broken set-up: it fails the run, named with its reason.
test: build
	@$(MAKE) --no-print-directory test-asan test-fuzz test-plain test-web test-windows
	cd $(BUILD) && ctest --output-on-failure --timeout 300 -O ctest.log
	@scripts/no-skipped-tests $(BUILD)

# The unit, canvas and headless tests and rays-render under AddressSanitizer
# and UndefinedBehaviorSanitizer (clang's, which also checks float-to-int casts).
test-asan: deps
	@$(call configure,$(ASAN_BUILD),-DCMAKE_CXX_COMPILER=clang++ -DRAYS_SANITIZE=ON -DRAYS_WERROR=ON)
	@cmake --build $(ASAN_BUILD) --target unit_tests render_cli_tests
	$(SANITIZER_ENV) $(ASAN_BUILD)/tests/unit_tests --gtest_brief=1
	$(SANITIZER_ENV) $(ASAN_BUILD)/tests/render_cli_tests --gtest_brief=1

# Twenty seconds of the canvas fuzzer, on a copy of fuzz/corpus so that what
# it finds stays in the build; a crash leaves its input in $(FUZZ_BUILD).
test-fuzz: deps
	@$(call configure,$(FUZZ_BUILD),-DCMAKE_CXX_COMPILER=clang++ -DRAYS_FUZZ=ON -DRAYS_WERROR=ON)
	@cmake --build $(FUZZ_BUILD)
	@rm -rf $(FUZZ_BUILD)/corpus && cp -R fuzz/corpus $(FUZZ_BUILD)/corpus
	@echo "canvas_fuzzer: 20 s, log in $(FUZZ_BUILD)/fuzz.log"
	@$(SANITIZER_ENV) $(FUZZ_BUILD)/fuzz/canvas_fuzzer -max_total_time=20 -timeout=60 -print_final_stats=1 \
	  -artifact_prefix=$(FUZZ_BUILD)/ $(FUZZ_BUILD)/corpus >$(FUZZ_BUILD)/fuzz.log 2>&1 \
	  || { grep -vE '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse)' $(FUZZ_BUILD)/fuzz.log; exit 1; }
	@grep -E '^Done' $(FUZZ_BUILD)/fuzz.log

# The build a packager starts from: plain CMake, default options, default
# generator, none of this Makefile's flags. Its quick tests run too; those
# with a display, the soak and the package (built from the sources, not from
# a build folder) differ from the main build's only in what they skip.
test-plain: deps
	@mkdir -p $(PLAIN_BUILD) && cmake -S . -B $(PLAIN_BUILD) >$(PLAIN_BUILD)/configure.log 2>&1 \
	  || { cat $(PLAIN_BUILD)/configure.log; exit 1; }
	@cmake --build $(PLAIN_BUILD) --parallel 2 >$(PLAIN_BUILD)/build.log 2>&1 \
	  || { cat $(PLAIN_BUILD)/build.log; exit 1; }
	@ctest --test-dir $(PLAIN_BUILD) --timeout 300 -LE 'e2e|soak|package' >$(PLAIN_BUILD)/ctest.log 2>&1 \
	  || { ctest --test-dir $(PLAIN_BUILD) --rerun-failed --output-on-failure; exit 1; }
	@echo "plain build: $$(grep -E 'tests passed' $(PLAIN_BUILD)/ctest.log)"

# The page in $(WEB_BUILD)/page: index.html, its script and its wasm.
web: deps
	@$(call configure,$(WEB_BUILD),$(CMAKE_FLAGS) $(WEB_PARTS),emcmake)
	@cmake --build $(WEB_BUILD) --target page
	@echo "The page is in $(WEB_BUILD)/page"

# Serves the page to this machine alone; Ctrl+C stops it.
web-run: web
	@echo "rays: open http://127.0.0.1:$(WEB_PORT)/ in a browser (Ctrl+C stops the server)"
	@python3 -m http.server --bind 127.0.0.1 --directory $(WEB_BUILD)/page $(WEB_PORT)

# The tests that need no window as WebAssembly under Node.js, and the page
# in headless Chromium.
test-web: deps
	@$(call configure,$(WEB_BUILD),$(CMAKE_FLAGS) $(WEB_PARTS),emcmake)
	@cmake --build $(WEB_BUILD) >$(WEB_BUILD)/build.log 2>&1 || { cat $(WEB_BUILD)/build.log; exit 1; }
	@ctest --test-dir $(WEB_BUILD) --timeout 300 --output-on-failure -O $(WEB_BUILD)/ctest.log >/dev/null \
	  || { cat $(WEB_BUILD)/ctest.log; exit 1; }
	@scripts/no-skipped-tests $(WEB_BUILD)
	@echo "web build: $$(grep -E 'tests passed' $(WEB_BUILD)/ctest.log)"

# The Windows program, cross-compiled for both architectures: rays.exe,
# rays.scr and the installer in $(WINDOWS_BUILD)/ARCH/bin. The icon is drawn
# by rays-icon, built for this machine first in $(BUILD).
WINDOWS_BUILD ?= build-windows
WINDOWS_ARCHS = x86_64 i686
WINDOWS_PARTS = -DBUILD_TESTING=OFF -DRAYS_TICK_LOG=OFF
test-windows test-windows-i686: WINDOWS_PARTS = -DBUILD_TESTING=ON -DRAYS_TICK_LOG=ON
windows-arch = @$(call configure,$(WINDOWS_BUILD)/$(1),--toolchain cmake/mingw-$(1).cmake $(CMAKE_FLAGS) \
	  $(WINDOWS_PARTS) -DRAYS_ICON_TOOL=$(abspath $(BUILD))/rays-icon) && cmake --build $(WINDOWS_BUILD)/$(1)

# rays-icon from the Linux build (and rays-render, whose pictures the Windows
# tests compare with), configured as `make run` does when there
# is none yet, as it is otherwise.
icon-tool:
	@scripts/install-deps --windows
	@[ -f $(BUILD)/CMakeCache.txt ] || { $(call configure,$(BUILD),$(CMAKE_FLAGS) $(PARTS)); }
	@cmake --build $(BUILD) --target rays-icon rays-render

windows: $(addprefix windows-,$(WINDOWS_ARCHS))
	@ls -l $(foreach arch,$(WINDOWS_ARCHS),$(WINDOWS_BUILD)/$(arch)/bin)

$(addprefix windows-,$(WINDOWS_ARCHS)): windows-%: icon-tool
	$(call windows-arch,$*)

# The Windows tests under Wine, in a display server they start: the 64-bit
# program in `make test`; the 32-bit one under 32-bit Wine, which needs the
# i386 architecture added to the system, on its own (.ci/run runs both).
test-windows: icon-tool
	@scripts/install-deps --test --windows
	$(call windows-arch,x86_64)
	cd $(WINDOWS_BUILD)/x86_64 && ctest --output-on-failure --timeout 300 -O ctest.log
	@scripts/no-skipped-tests $(WINDOWS_BUILD)/x86_64

test-windows-i686: icon-tool
	@scripts/install-deps --test --windows --wine32
	$(call windows-arch,i686)
	cd $(WINDOWS_BUILD)/i686 && ctest --output-on-failure --timeout 300 -O ctest.log
	@scripts/no-skipped-tests $(WINDOWS_BUILD)/i686

# Everything again in a fresh Debian 13 system (debootstrap, as root).
test-debian13:
	@scripts/test-debian trixie

# The Debian package, built from a copy of the sources in $(BUILD)/deb.
.PHONY: deb
deb: deps
	@scripts/build-deb $(BUILD)/deb

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(PLAIN_BUILD) $(WEB_BUILD) $(WINDOWS_BUILD)
