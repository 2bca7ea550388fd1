find_package(GTest REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Test)
include(GoogleTest)
find_package(PkgConfig REQUIRED)
pkg_check_modules(OSMESA REQUIRED IMPORTED_TARGET GLOBAL osmesa)
add_library(quorvat_osmesa ALIAS PkgConfig::OSMESA)

# Leaks inside the system's GL, X and font libraries are theirs, not ours.
set(QUORVAT_LSAN_SUPPRESSIONS ${PROJECT_SOURCE_DIR}/tests/lsan.supp)

# quorvat_add_test(<name> [GUI] LABELS <labels...> SOURCES <files...> LINKS <targets...>
#                  [ENVIRONMENT <VAR=value...>] [RESOURCE_LOCK <name>])
# One GoogleTest executable, its cases discovered by CTest.  Tests labelled "gl"
# draw headless into an OSMesa context: link them with quorvat_osmesa first.
# GUI tests get a QApplication from tests/support/GuiTestMain.cpp, the label
# "gui" and need an X display with GL (scripts/test runs CTest under xvfb-run).
function(quorvat_add_test name)
    cmake_parse_arguments(ARG "GUI" "RESOURCE_LOCK" "LABELS;SOURCES;LINKS;ENVIRONMENT" ${ARGN})
    set(labels ${ARG_LABELS})
    if(ARG_GUI)
        add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/GuiTestMain.cpp)
        set_target_properties(${name} PROPERTIES AUTOMOC ON)
        target_link_libraries(${name} PRIVATE ${ARG_LINKS} Qt6::Widgets Qt6::Test GTest::gtest GTest::gmock)
        list(APPEND labels gui)
        list(REMOVE_DUPLICATES labels)
    else()
        add_executable(${name} ${ARG_SOURCES})
        target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gmock GTest::gtest_main)
    endif()
    # shared test helpers: #include "TempDir.h"
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
    target_compile_definitions(${name} PRIVATE
        QUORVAT_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
        QUORVAT_SUPPORT_DIR="${QUORVAT_SUPPORT_DIR}")
    # gtest_discover_tests and the discovery script it writes expand the
    # properties several times; without this escaping a label list keeps
    # only its first label (the others become property names).
    set(environment "LSAN_OPTIONS=suppressions=${QUORVAT_LSAN_SUPPRESSIONS}" ${ARG_ENVIRONMENT})
    string(REPLACE ";" "\\\\\\\\\\\\\\;" label_list "${labels}")
    string(REPLACE ";" "\\\\\\\\\\\\\\;" environment_list "${environment}")
    # Tests that share one outside resource (the display's clipboard) name it,
    # so that they never run at the same time.
    set(lock)
    if(ARG_RESOURCE_LOCK)
        set(lock RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
    endif()
    # Listing the cases of a sanitizer build can take seconds on a loaded
    # machine; a listing cut short would lose every case of the program.
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 120
        PROPERTIES LABELS "${label_list}"
                   ENVIRONMENT "${environment_list}"
                   ${lock})
endfunction()

# Cross-checks against established tools (RDKit, Open Babel, gemmi) run under
# Debian's own interpreter, which has their Python modules; a user's other
# python3 earlier on PATH would not.
set(QUORVAT_CHECK_PYTHON /usr/bin/python3)
if(NOT EXISTS ${QUORVAT_CHECK_PYTHON})
    message(FATAL_ERROR "Debian's python3 is missing: run scripts/setup")
endif()
