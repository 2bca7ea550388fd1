# Fails when a file of the core, util or platform layers includes Qt or GUI
# code, or when a header of those layers uses one of Qt's keyword macros as a
# name: the GUI includes these headers after Qt, where "slots" or "emit"
# expands to nothing, so a member so named would vanish from the class there
# and the GUI and the core would disagree on its layout.
file(GLOB_RECURSE sources ${ROOT}/core/*.h ${ROOT}/core/*.cpp
                          ${ROOT}/util/*.h ${ROOT}/util/*.cpp
                          ${ROOT}/platform/*.h ${ROOT}/platform/*.cpp)
set(offenders "")
set(keyword "(^|[^A-Za-z0-9_])(signals|slots|emit|foreach|forever)([^A-Za-z0-9_]|$)")
foreach(file IN LISTS sources)
    file(STRINGS ${file} hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z]|gui/)")
    if(hits)
        list(APPEND offenders "${file}: ${hits}")
    endif()
    if(NOT file MATCHES "\\.h$")
        continue()
    endif()
    file(STRINGS ${file} lines REGEX "${keyword}")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "//.*" "" code "${line}")
        if(code MATCHES "${keyword}")
            list(APPEND offenders "${file}: a Qt keyword macro as a name: ${line}")
        endif()
    endforeach()
endforeach()
if(offenders)
    string(REPLACE ";" "\n" text "${offenders}")
    message(FATAL_ERROR "Qt or GUI code in the core:\n${text}")
endif()
