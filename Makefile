# Short commands for the usual work. Each target installs the Debian
# packages it needs that are missing (as root; otherwise it prints the
# apt-get line and stops), so that `make demo` and `make test` work on a
# fresh machine; `make deps` installs those of every target at once.

# ISA-L is the CRC-32 of the Linux build; zlib is the tests' reference CRC;
# nlohmann-json writes the checker's JSON report. groff renders the manual
# page in its test; dpkg-buildflags (dpkg-dev) gives the hardening flags of
# the release builds.
BUILD_PACKAGES := cmake make g++ pkg-config libisal-dev zlib1g-dev libgtest-dev nlohmann-json3-dev groff-base dpkg-dev
DEMO_DIR := build-release/demo
FUZZ_PACKAGES := clang libclang-rt-14-dev
LINT_PACKAGES := clang clang-tidy cppcheck libbenchmark-dev
# dpkg-shlibdeps (dpkg-dev), which names the libraries the Debian package depends on;
# binutils: readelf and objdump for the checks of the built programs;
# lintian checks the Debian package, unzip lists the Windows zip.
PACKAGE_PACKAGES := dpkg-dev file binutils lintian unzip g++-mingw-w64-x86-64 libz-mingw-w64-dev
# Seconds that `make fuzz` gives each fuzz target, and its largest input.
FUZZ_SECONDS ?= 60
FUZZ_MAX_LEN := 8192
# cppcheck findings left out: system headers, which it is not shown
# (missingIncludeSystem), and two that are taste: raw loops instead of
# algorithms (useStlAlgorithm) and the scope of a declaration
# (variableScope).
CPPCHECK_SUPPRESS := missingIncludeSystem useStlAlgorithm variableScope
# nlohmann-json3-dev: the checker's JSON report, a header that the cross build takes too.
WINDOWS_PACKAGES := cmake make g++-mingw-w64-x86-64 libz-mingw-w64-dev googletest nlohmann-json3-dev wine wine64
BENCH_PACKAGES := libbenchmark-dev tar coreutils diffutils findutils zstd
PROFILE_PACKAGES := strace linux-perf
ALL_PACKAGES := $(sort $(BUILD_PACKAGES) $(FUZZ_PACKAGES) $(LINT_PACKAGES) \
  $(PACKAGE_PACKAGES) $(WINDOWS_PACKAGES) $(BENCH_PACKAGES) $(PROFILE_PACKAGES))
NEED_PACKAGES := scripts/install-packages
# Builds and test runs use every core of the machine (the presets fix no
# number of jobs).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
export CMAKE_BUILD_PARALLEL_LEVEL := $(JOBS)
export CTEST_PARALLEL_LEVEL := $(JOBS)
# Wine keeps its own Windows installation in the build directory, quietly.
WINE_ENV := WINEDEBUG=-all WINEPREFIX=$(CURDIR)/build-win/wineprefix

.PHONY: all deps build-deps build test test-windows demo clean
.PHONY: test-asan test-tsan fuzz lint
.PHONY: bench bench-windows profile install package

all: build

deps:
	@scripts/install-packages $(ALL_PACKAGES)

build-deps:
	@$(NEED_PACKAGES) $(BUILD_PACKAGES)

build: build-deps
	cmake --preset default
	cmake --build --preset default

test: build
	ctest --preset default

# Cross-builds tarnwick.exe and the tests for Windows x86-64 and runs the
# whole suite under wine. The first start of wine sets up its prefix. One
# wine server serves the whole suite (a server that quits after its last
# client would drop a test starting just then); it is stopped at the end,
# whatever the outcome. A failure is a failure: only a test program that
# wine did not start at all (no output, a failing status) is started once
# more, and scripts/wine-run says so on standard error.
test-windows:
	@$(NEED_PACKAGES) $(WINDOWS_PACKAGES)
	cmake --preset windows
	cmake --build build-win
	@# The server needs its prefix's directory; wineboot fills it.
	@mkdir -p build-win/wineprefix
	set -e; export $(WINE_ENV); \
	  wineserver -k >/dev/null 2>&1 || true; \
	  wineserver -p; \
	  trap 'wineserver -k' EXIT; trap 'exit 130' INT TERM; \
	  wine wineboot --init >/dev/null 2>&1; \
	  ctest --test-dir build-win --output-on-failure

demo: build-deps
	cmake --preset release
	cmake --build --preset release
	@mkdir -p $(DEMO_DIR)
	build-release/tools/xbgen/xbgen --files 100000 --dirs 200 --min-file 1K --max-file 8K --payload 8K --seed 7 -o $(DEMO_DIR)/sample.xb
	@rm -rf $(DEMO_DIR)/restore
	build-release/tools/tarnwick/tarnwick -file $(DEMO_DIR)/sample.xb -dir $(DEMO_DIR)/restore
	@# A real tree that every checkout has: the project's own sources,
	@# packed, restored and checked against the archive.
	build-release/tools/tarnwick/tarnwick-pack -dir tools -file $(DEMO_DIR)/tools.xb
	@rm -rf $(DEMO_DIR)/tools
	build-release/tools/tarnwick/tarnwick -file $(DEMO_DIR)/tools.xb -dir $(DEMO_DIR)/tools
	build-release/tools/tarnwick/tarnwick-check -file $(DEMO_DIR)/tools.xb -against $(DEMO_DIR)/tools

# The whole suite, the binary that the end-to-end tests run included, under
# AddressSanitizer + UndefinedBehaviorSanitizer, then ThreadSanitizer.
# UBSan's vptr check is off: it needs a pipe to probe memory and so reports
# every virtual call as invalid once the process has run out of descriptors,
# which one of the fault tests does on purpose.
# A request for more memory than a sanitizer can hand out returns null
# there, as it does from the system's allocator, so that a corrupt length in
# a test without a memory bound ends in the read error instead of an abort.
# g++ 12 at -O1 with AddressSanitizer warns falsely that std::regex's
# std::function members may be used uninitialized; that warning is off there.
test-asan: build-deps
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

test-tsan: build-deps
	cmake --preset tsan
	cmake --build --preset tsan
	ctest --preset tsan

# Each fuzz target for FUZZ_SECONDS from the generated seeds (and what
# earlier runs here found); a failing input lands in build-fuzz/artifacts.
fuzz: build-deps
	@$(NEED_PACKAGES) $(FUZZ_PACKAGES)
	cmake --preset fuzz
	cmake --build --preset fuzz
	build-fuzz/fuzz/make_corpus build-fuzz/seed
	@mkdir -p build-fuzz/corpus/reader build-fuzz/corpus/extract build-fuzz/corpus/crc32 build-fuzz/corpus/agree build-fuzz/artifacts
	@for target in reader extract crc32 agree; do \
	  echo "fuzz_$$target: $(FUZZ_SECONDS) s"; \
	  build-fuzz/fuzz/fuzz_$$target -max_total_time=$(FUZZ_SECONDS) \
	    -max_len=$(FUZZ_MAX_LEN) -timeout=30 -close_fd_mask=2 \
	    -dict=fuzz/xbstream.dict -artifact_prefix=build-fuzz/artifacts/ \
	    -print_final_stats=1 build-fuzz/corpus/$$target build-fuzz/seed \
	    >build-fuzz/fuzz_$$target.log 2>&1 || \
	    { tail -n 80 build-fuzz/fuzz_$$target.log; exit 1; }; \
	  grep -E '^(Done|stat::number_of_executed_units)' build-fuzz/fuzz_$$target.log; \
	done

# clang-tidy (.clang-tidy) and cppcheck over the program, the tests, the
# fuzz targets and the benchmarks, with the compile commands of a
# configured, unbuilt tree.
lint: build-deps
	@$(NEED_PACKAGES) $(LINT_PACKAGES)
	cmake --preset lint
	run-clang-tidy -quiet -j $(JOBS) -p build-lint '/(tools|tests|fuzz|bench)/' >build-lint/clang-tidy.log 2>&1 || \
	  { sed 's/\x1b\[[0-9;]*m//g' build-lint/clang-tidy.log | \
	    grep -vE '^clang-tidy|warnings generated|^Suppressed|NOLINT|-header-filter'; exit 1; }
	@mkdir -p build-lint/cppcheck
	cppcheck --project=build-lint/compile_commands.json --std=c++20 --quiet \
	  --library=googletest \
	  --enable=warning,style,performance,portability --inline-suppr \
	  $(addprefix --suppress=,$(CPPCHECK_SUPPRESS)) --error-exitcode=1 \
	  --cppcheck-build-dir=build-lint/cppcheck

# Whole-program timings against tar and dd, peak memory, micro benchmarks
# (bench/run.sh; BENCH_ROUNDS, BENCH_DATA, BENCH_MICRO=0 tune it).
bench:
	@$(NEED_PACKAGES) $(BUILD_PACKAGES) $(BENCH_PACKAGES)
	cmake --preset bench
	cmake --build --preset bench
	bench/run.sh

# Where tarnwick's time goes on the benchmark workloads: system calls by
# kind and a sampled profile (bench/profile.sh; PROFILE_WORKLOADS picks
# among W1 W2 W3).
PROFILE_WORKLOADS ?= W1 W2 W3
profile:
	@$(NEED_PACKAGES) $(BUILD_PACKAGES) $(PROFILE_PACKAGES)
	cmake --preset bench
	cmake --build --preset bench
	bench/profile.sh $(PROFILE_WORKLOADS)

# The CRC-32 micro benchmark of the Windows cross build, under wine.
bench-windows:
	@$(NEED_PACKAGES) $(WINDOWS_PACKAGES)
	cmake --preset windows -DTARNWICK_BENCH=ON
	cmake --build build-win --target crc32_bench
	$(WINE_ENV) wine build-win/bench/crc32_bench.exe

# The program below PREFIX (PREFIX/bin/tarnwick), its manual page
# (PREFIX/share/man/man1) and its README and copyright
# (PREFIX/share/doc/tarnwick). The release build is hardened, with the
# flags of dpkg-buildflags.
PREFIX ?= /usr/local
install: build-deps
	cmake --preset release
	cmake --build --preset release
	cmake --install build-release --prefix "$(PREFIX)"

# A Debian package of the program (build-release/tarnwick_*.deb), checked by
# installing it into a scratch root (its hardening, manual page, documents,
# and the unpacking of an archive) and by lintian, which must find no
# error and no warning (its informational and pedantic tags are printed:
# words the compiler makes of fragments of the programs' texts among them);
# and a zip of the programs for Windows (build-win-release/tarnwick-*.zip),
# checked for its files (scripts/check-zip) and the version resources.
package: build-deps
	@$(NEED_PACKAGES) $(PACKAGE_PACKAGES)
	cmake --preset release
	cmake --build --preset release
	rm -f build-release/tarnwick_*.deb
	cd build-release && cpack
	scripts/check-package build-release/tarnwick_*.deb build-release/tools/xbgen/xbgen \
	  build-release/compile_commands.json
	lintian --display-info --pedantic --fail-on error,warning \
	  build-release/tarnwick_*.deb
	@echo "lintian: build-release/tarnwick_*.deb: no error or warning"
	cmake --preset windows-release
	cmake --build --preset windows-release
	rm -f build-win-release/tarnwick-*.zip
	cd build-win-release && cpack
	scripts/check-zip build-win-release/tarnwick-*.zip

clean:
	rm -rf build build-release build-bench build-win build-win-release build-asan build-tsan build-fuzz build-lint
