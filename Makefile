# veltrin: `make run` builds and starts the editor; `make test` builds and runs every test.
# Both install what is missing first (scripts/install-deps.sh).

BUILD      := build
NATIVE     := $(BUILD)/native
PAGE_OUT   := $(BUILD)/page
PAGE_STAMP := $(PAGE_OUT)/.stamp
DEPS_STAMP := $(BUILD)/.deps-stamp
PAGE_SRC   := $(shell find page -type f) vite.config.js tools/ascii-scripts.js package.json package-lock.json

.PHONY: all deps page native run test test-native test-page test-e2e bench clean FORCE
.PHONY: test-sanitize test-fuzz windows test-windows windows-installer

all: native

deps: $(DEPS_STAMP)

$(DEPS_STAMP): scripts/install-deps.sh package.json package-lock.json
	bash scripts/install-deps.sh
	@mkdir -p $(BUILD) && touch $@

page: $(PAGE_STAMP)

$(PAGE_STAMP): $(PAGE_SRC) $(DEPS_STAMP)
	npx vite build --logLevel warn
	touch $@

$(NATIVE)/CMakeCache.txt: $(DEPS_STAMP)
	cmake -S . -B $(NATIVE) -DCMAKE_BUILD_TYPE=RelWithDebInfo

# cmake --build is incremental by itself; it rebuilds only what changed.
native: $(PAGE_STAMP) $(NATIVE)/CMakeCache.txt
	cmake --build $(NATIVE) -j$$(nproc)

run: native
	$(NATIVE)/veltrin $(ARGS)

test: test-native test-sanitize test-fuzz test-page test-e2e test-package test-windows

test-native: native
	cd $(NATIVE) && ctest --output-on-failure

# The native tests again with AddressSanitizer and UndefinedBehaviorSanitizer, in their own
# build folder; any report fails the test.
SANITIZE       := $(BUILD)/sanitize
SANITIZE_FLAGS := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer

$(SANITIZE)/CMakeCache.txt: $(DEPS_STAMP)
	cmake -S . -B $(SANITIZE) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE_FLAGS)"

test-sanitize: $(SANITIZE)/CMakeCache.txt
	cmake --build $(SANITIZE) --target veltrin_native_tests -j$$(nproc)
	cd $(SANITIZE) && ctest --output-on-failure

# Each libFuzzer target of tests/fuzz for FUZZ_SECONDS (20) from its seed corpus.
test-fuzz: $(DEPS_STAMP)
	bash scripts/fuzz.sh

test-page: $(DEPS_STAMP)
	npx vitest run

# The page's edit fuzzer for FUZZ_EDIT_SECONDS (600) from FUZZ_EDIT_SEED (1), one shrunk
# reproduction per class of fault (the page tests run it for 60 s).
.PHONY: fuzz-edits
fuzz-edits: $(DEPS_STAMP)
	node tools/fuzz-edits.mjs --seconds $(or $(FUZZ_EDIT_SECONDS),600) --seed $(or $(FUZZ_EDIT_SEED),1) --keep-going

test-e2e: native
	bash scripts/test-e2e.sh

# The Debian package (build/native/veltrin_VERSION_ARCH.deb) and its checks.
.PHONY: package test-package
package: native
	cd $(NATIVE) && cpack -G DEB --config CPackConfig.cmake

test-package: package
	bash scripts/check-package.sh

# The Windows program, cross-built with MinGW-w64: build/windows/veltrin.exe, with the page
# packed by the same pack_assets as the Linux build (built for this machine).
WINDOWS := $(BUILD)/windows

# The configure step checks that pack_assets is there, so the host's is built first; a
# configure that fails leaves no cache behind, so the next run configures again.
$(WINDOWS)/CMakeCache.txt: $(DEPS_STAMP) $(NATIVE)/CMakeCache.txt
	cmake --build $(NATIVE) --target pack_assets -j$$(nproc)
	cmake -S . -B $(WINDOWS) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DVELTRIN_PACK_ASSETS=$(abspath $(NATIVE))/pack_assets \
	  || { rm -f $@; exit 1; }

windows: $(PAGE_STAMP) $(NATIVE)/CMakeCache.txt $(WINDOWS)/CMakeCache.txt
	cmake --build $(NATIVE) --target pack_assets -j$$(nproc)
	cmake --build $(WINDOWS) -j$$(nproc)

# The per-user installer, built with NSIS: build/windows/veltrin-setup.exe. WEBVIEW2_LOADER=path
# puts Microsoft's WebView2Loader.dll (x64, from the WebView2 SDK) beside the program.
windows-installer: windows
	makensis -V2 -DVERSION=$$(sed -n 's/^project(veltrin VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt) \
	  $(if $(WEBVIEW2_LOADER),-DLOADER_DLL=$(abspath $(WEBVIEW2_LOADER))) \
	  -DSOURCE_DIR=$(abspath $(WINDOWS)) -DOUTFILE=$(abspath $(WINDOWS))/veltrin-setup.exe \
	  windows/installer.nsi

# Its tests under Wine, in a Wine prefix of their own made afresh for the run.
test-windows: windows windows-installer
	bash scripts/test-windows.sh

bench: native
	bash bench/run.sh

clean:
	rm -rf $(BUILD)
