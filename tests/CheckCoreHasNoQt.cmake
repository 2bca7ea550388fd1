# Fails when a file of the core, util or platform layers includes Qt or GUI code.
file(GLOB_RECURSE sources ${ROOT}/core/*.h ${ROOT}/core/*.cpp
                          ${ROOT}/util/*.h ${ROOT}/util/*.cpp
                          ${ROOT}/platform/*.h ${ROOT}/platform/*.cpp)
set(offenders "")
foreach(file IN LISTS sources)
    file(STRINGS ${file} hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z]|gui/)")
    if(hits)
        list(APPEND offenders "${file}: ${hits}")
    endif()
endforeach()
if(offenders)
    string(REPLACE ";" "\n" text "${offenders}")
    message(FATAL_ERROR "Qt or GUI includes in the core:\n${text}")
endif()
