# Precompiled headers reused by the project's libraries: the standard headers
# most core sources include, and those with the Qt headers most user-interface
# sources include.  One header fits many libraries because they share one set
# of compile options (position-independent, with the libraries' own
# QUORVAT_LIBRARY_OPTIONS: clang refuses a header built at another optimisation
# level) and it carries no definition that
# differs between them (their own _EXPORTS and Qt module definitions are extra
# ones, which a precompiled header allows).
set(QUORVAT_CORE_PCH_HEADERS
    <algorithm> <array> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <functional>
    <limits> <map> <memory> <set> <string> <unordered_map> <utility> <vector>)
quorvat_add_pch_host(quorvat_core_pch HEADERS ${QUORVAT_CORE_PCH_HEADERS})
target_compile_options(quorvat_core_pch PRIVATE ${QUORVAT_LIBRARY_OPTIONS})

set(QUORVAT_GUI_PCH_HEADERS ${QUORVAT_CORE_PCH_HEADERS}
    <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QDialogButtonBox>
    <QGridLayout> <QGroupBox> <QHBoxLayout> <QLabel> <QLineEdit> <QPushButton>
    <QStackedWidget> <QString> <QToolButton> <QVBoxLayout> <QWidget>)
quorvat_add_pch_host(quorvat_gui_pch HEADERS ${QUORVAT_GUI_PCH_HEADERS} LINKS Qt6::Widgets)
target_compile_options(quorvat_gui_pch PRIVATE ${QUORVAT_LIBRARY_OPTIONS})

# Every library of the layer list, by the folder it lives in.
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/layers.txt layer_lines REGEX "^[a-z_]+ +src/")
foreach(line IN LISTS layer_lines)
    string(REGEX MATCH "^[a-z_]+" library "${line}")
    if(library MATCHES "^gui_")
        target_precompile_headers(${library} REUSE_FROM quorvat_gui_pch)
    else()
        target_precompile_headers(${library} REUSE_FROM quorvat_core_pch)
    endif()
endforeach()
