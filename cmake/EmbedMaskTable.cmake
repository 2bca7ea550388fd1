# Turns the functional-group mask table (data/templates/SubstituentMasks.txt)
# into a C++ source holding its text.  Checks the table first: the masks must
# be numbered 0, 1, 2, ... in order, ENTRIES of them, each one SMILES string.
#   cmake -DINPUT=<table> -DOUTPUT=<source.cpp> -DSYMBOL=<name> -DENTRIES=<n> -P EmbedMaskTable.cmake

# Stops the build naming the table line.  The text is indented so that CMake
# prints it as it stands: plain message text is wrapped at about 80 columns,
# which splits it wherever a long checkout path pushes it.
function(table_error text)
    message(FATAL_ERROR "  ${text}")
endfunction()

file(STRINGS "${INPUT}" lines)
set(expected 0)
set(line_no 0)
foreach(line IN LISTS lines)
    math(EXPR line_no "${line_no} + 1")
    if(line STREQUAL "" OR line MATCHES "^#")
        continue()
    endif()
    if(NOT line MATCHES "^([0-9]+) [^ ]+$")
        table_error("${INPUT}:${line_no}: malformed line \"${line}\"")
    endif()
    if(NOT CMAKE_MATCH_1 EQUAL expected)
        table_error("${INPUT}:${line_no}: mask ${expected} expected, found \"${line}\"")
    endif()
    math(EXPR expected "${expected} + 1")
endforeach()
if(NOT expected EQUAL ENTRIES)
    table_error("${INPUT}: ${ENTRIES} masks expected, found ${expected}")
endif()
file(READ "${INPUT}" text)
if(text MATCHES "\\)QVTABLE\"")
    table_error("${INPUT}: the table holds the literal's end marker")
endif()
file(WRITE "${OUTPUT}.tmp"
     "// Generated from ${INPUT} by cmake/EmbedMaskTable.cmake; do not edit.\n"
     "extern const char ${SYMBOL}[];\n"
     "const char ${SYMBOL}[] = R\"QVTABLE(${text})QVTABLE\";\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
