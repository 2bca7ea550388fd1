find_package(GTest REQUIRED)
include(GoogleTest)
find_package(PkgConfig REQUIRED)
pkg_check_modules(OSMESA REQUIRED IMPORTED_TARGET GLOBAL osmesa)
add_library(quorvat_osmesa ALIAS PkgConfig::OSMESA)

# quorvat_add_test(<name> LABELS <labels...> SOURCES <files...> LINKS <targets...>)
# One GoogleTest executable, its cases discovered by CTest.  Tests labelled "gl"
# draw headless into an OSMesa context: link them with quorvat_osmesa first.
function(quorvat_add_test name)
    cmake_parse_arguments(ARG "" "" "LABELS;SOURCES;LINKS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gmock GTest::gtest_main)
    # shared test helpers: #include "TempDir.h"
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
    target_compile_definitions(${name} PRIVATE
        QUORVAT_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
        QUORVAT_SUPPORT_DIR="${QUORVAT_SUPPORT_DIR}")
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES LABELS "${ARG_LABELS}")
endfunction()
