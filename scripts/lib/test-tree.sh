# Sourced by scripts/test: configures build-test/, the tree of the unit tests,
# the corpus replays and the libFuzzer targets: clang with AddressSanitizer and
# UndefinedBehaviorSanitizer, the project's libraries shared (the test programs
# do not each carry the whole stack) and optimised with the fuzzers' coverage
# instrumentation (CMakeLists.txt, QUORVAT_LIBRARY_OPTIONS), linked with lld.
# The libraries are compiled once for both: scripts/fuzz --tree build-test runs
# the targets built here.

configure_test_tree() {
    local cache=build-test/CMakeCache.txt
    if [ -f "$cache" ] && { ! grep -q '^BUILD_SHARED_LIBS:BOOL=ON' "$cache" ||
                            ! grep -q '^QUORVAT_FUZZ:BOOL=ON' "$cache"; }; then
        echo "build-test/ was configured for another compiler or options; building it anew"
        rm -rf build-test
    fi
    [ -f "$cache" ] && return 0
    local generator=()
    command -v ninja >/dev/null && generator=(-G Ninja)
    cmake -S . -B build-test "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld \
        -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld \
        -DQUORVAT_SANITIZE=ON -DQUORVAT_FUZZ=ON -DQUORVAT_BENCH=OFF -DBUILD_SHARED_LIBS=ON
}
