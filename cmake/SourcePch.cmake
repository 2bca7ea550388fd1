# One precompiled header of the Qt and standard headers most user-interface
# sources include, reused by every gui_ library.  It fits them because they
# share one set of compile options (position-independent, as Qt asks) and it
# carries no definition that differs between them (their own _EXPORTS and Qt
# module definitions are extra ones, which a precompiled header allows).
set(QUORVAT_GUI_PCH_HEADERS
    <algorithm> <array> <cmath> <cstdint> <cstdio> <cstring> <functional> <memory>
    <string> <utility> <vector>
    <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QDialogButtonBox>
    <QGridLayout> <QGroupBox> <QHBoxLayout> <QLabel> <QLineEdit> <QPushButton>
    <QStackedWidget> <QString> <QToolButton> <QVBoxLayout> <QWidget>)
add_library(quorvat_gui_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/PrecompiledHeaderHost.cpp)
target_link_libraries(quorvat_gui_pch PRIVATE Qt6::Widgets)
set_target_properties(quorvat_gui_pch PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_precompile_headers(quorvat_gui_pch PRIVATE ${QUORVAT_GUI_PCH_HEADERS})

file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/layers.txt layer_lines REGEX "^gui_")
foreach(line IN LISTS layer_lines)
    string(REGEX MATCH "^[a-z_]+" library "${line}")
    target_precompile_headers(${library} REUSE_FROM quorvat_gui_pch)
endforeach()
