# quorvat_add_pch_host(<name> HEADERS <headers...> [LINKS <targets...>])
# A library of no code of its own that carries a precompiled header for other
# targets to reuse (target_precompile_headers(... REUSE_FROM <name>)).  It is
# position-independent, as every target reusing it must be; LINKS give it the
# include folders its headers need.
function(quorvat_add_pch_host name)
    cmake_parse_arguments(ARG "" "" "HEADERS;LINKS" ${ARGN})
    add_library(${name} STATIC ${PROJECT_SOURCE_DIR}/cmake/PrecompiledHeaderHost.cpp)
    target_link_libraries(${name} PRIVATE ${ARG_LINKS})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()
