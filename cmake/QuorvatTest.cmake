find_package(GTest REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Test)
find_package(PkgConfig REQUIRED)
find_program(QUORVAT_XVFB_RUN xvfb-run REQUIRED)
pkg_check_modules(OSMESA REQUIRED IMPORTED_TARGET GLOBAL osmesa)
add_library(quorvat_osmesa ALIAS PkgConfig::OSMESA)

# Leaks inside the system's GL, X and font libraries are theirs, not ours.
set(QUORVAT_LSAN_SUPPRESSIONS ${PROJECT_SOURCE_DIR}/tests/lsan.supp)
# intercept_tls_get_addr=0: clang 14's runtime takes a thread-local block of a
# loaded library (Qt's plugins, the GL driver) that lies 16 bytes into a page
# for an old glibc's, reads the allocator's chunk header in front of it as the
# block's range, and its leak check dies scanning that ("Tracer caught signal
# 11"), at random, in about one GUI test run in a hundred.  With glibc 2.25 and
# later the blocks are ordinary heap blocks that the check reaches through the
# thread's own storage, so it misses nothing without the interception
# (tests/scripts/LeakCheckTest.cpp).  Every test's LSAN_OPTIONS is this one
# setting, and scripts/test sets it for every program the tests run.
set(QUORVAT_LSAN_OPTIONS suppressions=${QUORVAT_LSAN_SUPPRESSIONS}:intercept_tls_get_addr=0)

# main() of the GUI tests, compiled once for all of them.
add_library(quorvat_gui_test_main STATIC ${PROJECT_SOURCE_DIR}/tests/support/GuiTestMain.cpp)
target_include_directories(quorvat_gui_test_main PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
target_link_libraries(quorvat_gui_test_main PUBLIC gui_window gui_dialogs Qt6::Widgets Qt6::Test
                                                   GTest::gtest)

# Headers nearly every test source includes, parsed once per tree instead of
# once per source: one precompiled header for the tests without a GUI and one
# that adds Qt's widgets and the document for the GUI tests.  A precompiled
# header fits only sources compiled with the same options, so every test is
# compiled position-independent (Qt asks that of the GUI tests anyway), and
# neither header carries a definition that differs between tests (Qt Test's
# per-program folders stay out).  A test defining NDEBUG or anything else the
# headers test must opt out (DISABLE_PRECOMPILE_HEADERS).
option(QUORVAT_TEST_PCH "Compile the headers most tests include once" ON)
set(QUORVAT_TEST_PCH_HEADERS
    <gtest/gtest.h> <algorithm> <array> <cmath> <cstdint> <cstring> <filesystem>
    <fstream> <functional> <limits> <map> <memory> <set> <sstream> <string> <vector>
    [["core/model/Center.h"]] [["core/model/Fragment.h"]] [["core/model/Link.h"]]
    [["core/storage/MsgStack.h"]] [["core/storage/Stream.h"]] [["core/molecule/Molecule.h"]])
set(QUORVAT_GUI_TEST_PCH_HEADERS ${QUORVAT_TEST_PCH_HEADERS}
    <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialogButtonBox> <QLabel>
    <QLineEdit> <QPushButton> <QSettings> <QStackedWidget> <QToolButton>
    [["gui/document/QuorDoc.h"]])
if(QUORVAT_TEST_PCH)
    quorvat_add_pch_host(quorvat_test_pch HEADERS ${QUORVAT_TEST_PCH_HEADERS}
                         LINKS core_molecule GTest::gtest)
    quorvat_add_pch_host(quorvat_gui_test_pch HEADERS ${QUORVAT_GUI_TEST_PCH_HEADERS}
                         LINKS gui_window gui_dialogs Qt6::Widgets GTest::gtest)
endif()

# quorvat_add_test(<name> [GUI] LABELS <labels...> SOURCES <files...> LINKS <targets...>
#                  [ENVIRONMENT <VAR=value...>] [RESOURCE_LOCK <name>] [OWN_DISPLAY])
# One GoogleTest executable, run whole as one CTest test.  Tests labelled "gl"
# draw headless into an OSMesa context: link them with quorvat_osmesa first.
# GUI tests get a QApplication from tests/support/GuiTestMain.cpp (quorvat_gui_test_main), the label
# "gui" and need an X display with GL (scripts/test runs CTest under xvfb-run).
function(quorvat_add_test name)
    cmake_parse_arguments(ARG "GUI;OWN_DISPLAY" "RESOURCE_LOCK" "LABELS;SOURCES;LINKS;ENVIRONMENT" ${ARGN})
    set(labels ${ARG_LABELS})
    if(ARG_GUI)
        add_executable(${name} ${ARG_SOURCES})
        # moc only for the few tests that declare a QObject class of their own
        # (listed among SOURCES, headers included): for the others it would
        # scan and compile an empty file per program.  The scan runs when
        # CMake configures, so a test source that gains Q_OBJECT later needs
        # a new configure (touch its CMakeLists.txt).
        foreach(source IN LISTS ARG_SOURCES)
            file(STRINGS ${source} declares_qobject REGEX "Q_OBJECT|Q_GADGET" LIMIT_COUNT 1)
            if(declares_qobject)
                set_target_properties(${name} PROPERTIES AUTOMOC ON)
            endif()
        endforeach()
        target_link_libraries(${name} PRIVATE ${ARG_LINKS} quorvat_gui_test_main Qt6::Widgets Qt6::Test
                                              GTest::gtest GTest::gmock)
        list(APPEND labels gui)
        list(REMOVE_DUPLICATES labels)
    else()
        add_executable(${name} ${ARG_SOURCES})
        target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gmock GTest::gtest_main)
    endif()
    if(QUORVAT_TEST_PCH)
        target_compile_options(${name} PRIVATE -fPIC)
        if(ARG_GUI)
            target_precompile_headers(${name} REUSE_FROM quorvat_gui_test_pch)
        else()
            target_precompile_headers(${name} REUSE_FROM quorvat_test_pch)
        endif()
    endif()
    # shared test helpers: #include "TempDir.h"
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
    target_compile_definitions(${name} PRIVATE
        QUORVAT_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
        QUORVAT_SUPPORT_DIR="${QUORVAT_SUPPORT_DIR}")
    # One CTest test per program, not per case: starting a sanitizer-built
    # program that loads Qt, RDKit and a display costs more than most of its
    # cases, and listing the cases before every run costs as much again.
    # A failing program prints which of its cases failed.
    set(environment "LSAN_OPTIONS=${QUORVAT_LSAN_OPTIONS}" ${ARG_ENVIRONMENT})
    if(ARG_OWN_DISPLAY)
        # Programs that need the keyboard focus or the active window, or that
        # fill the clipboard, run on a virtual display of their own: on the
        # shared one, without a window manager, any other test's window can
        # take the focus away, and every other test's builder panel reads
        # what lands on the display's clipboard.  Each
        # starts its search for a free display number at its own place.
        get_property(display GLOBAL PROPERTY QUORVAT_OWN_DISPLAY)
        if(NOT display)
            set(display 200)
        endif()
        math(EXPR next "${display} + 10")
        set_property(GLOBAL PROPERTY QUORVAT_OWN_DISPLAY ${next})
        add_test(NAME ${name}
                 COMMAND ${QUORVAT_XVFB_RUN} -a -n ${display}
                         -s "-screen 0 1280x1024x24 -noreset" $<TARGET_FILE:${name}>)
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    set_tests_properties(${name} PROPERTIES LABELS "${labels}" ENVIRONMENT "${environment}")
    # Tests that share one outside resource (a Slurm cluster) name it,
    # so that they never run at the same time.
    if(ARG_RESOURCE_LOCK)
        set_tests_properties(${name} PROPERTIES RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
    endif()
endfunction()

# Cross-checks against established tools (RDKit, Open Babel, gemmi) run under
# Debian's own interpreter, which has their Python modules; a user's other
# python3 earlier on PATH would not.
set(QUORVAT_CHECK_PYTHON /usr/bin/python3)
if(NOT EXISTS ${QUORVAT_CHECK_PYTHON})
    message(FATAL_ERROR "Debian's python3 is missing: run scripts/setup")
endif()
