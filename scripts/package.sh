#!/usr/bin/env bash
# Builds the Debian packages vaultrix and vaultrix-cli into build-package/packages/: a release
# build of the programs alone (no tests, no benchmarks) with Debian's compiler and linker flags,
# cut into the two packages by CPack, dependencies taken from the binaries by dpkg-shlibdeps.
# VAULTRIX_JOBS limits the parallel jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build_dir=${VAULTRIX_PACKAGE_BUILD_DIR:-build-package}
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    # Debian's hardening (PIE, stack protector, fortified functions, read-only relocations,
    # immediate binding) and the build path kept out of the binaries.
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    cppflags=$(dpkg-buildflags --get CPPFLAGS)
    generator=()
    command -v ninja >/dev/null && generator=(-G Ninja)
    cmake -S . -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_INSTALL_PREFIX=/usr \
        -DVAULTRIX_BUILD_TESTS=OFF -DVAULTRIX_BUILD_BENCH=OFF \
        -DCMAKE_C_FLAGS="$cppflags $(dpkg-buildflags --get CFLAGS)" \
        -DCMAKE_CXX_FLAGS="$cppflags $(dpkg-buildflags --get CXXFLAGS)" \
        -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
fi
cmake --build "$build_dir" --parallel "${VAULTRIX_JOBS:-$(nproc)}"
rm -f "$build_dir"/packages/*.deb
(cd "$build_dir" && cpack -G DEB)
ls -1 "$build_dir"/packages/*.deb
