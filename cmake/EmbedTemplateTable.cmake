# Turns a builder template table (data/templates/*.txt) into a C++ source
# holding its text, so the program reads no template file at start-up.
# Checks the table's form first: a malformed table stops the build.
#   cmake -DINPUT=<table> -DOUTPUT=<source.cpp> -DSYMBOL=<name> -P EmbedTemplateTable.cmake

# Stops the build naming the table line.  The text is indented so that CMake
# prints it as it stands: plain message text is wrapped at about 80 columns,
# which splits it wherever a long checkout path pushes it.
function(table_error text)
    message(FATAL_ERROR "  ${text}")
endfunction()

file(STRINGS "${INPUT}" lines)
set(number "-?[0-9]+(\\.[0-9]+)?")
set(expected 0)
set(line_no 0)
foreach(line IN LISTS lines)
    math(EXPR line_no "${line_no} + 1")
    if(line STREQUAL "" OR line MATCHES "^#")
        continue()
    endif()
    if(line MATCHES "^entry ([0-9]+) [^ ]+$")
        if(NOT CMAKE_MATCH_1 EQUAL expected)
            table_error("${INPUT}:${line_no}: entry ${expected} expected, found \"${line}\"")
        endif()
        math(EXPR expected "${expected} + 1")
    elseif(line MATCHES "^atom ([A-Za-z0-9]+|\\*|-) [0-9]+ [0-9]+ [01] ${number} ${number} ${number}$")
    elseif(line MATCHES "^link [0-9]+ [0-9]+ [0-9]+$")
    elseif(line MATCHES "^ligand [0-9]+ [0-9]+$")
    else()
        table_error("${INPUT}:${line_no}: malformed line \"${line}\"")
    endif()
    if(expected EQUAL 0)
        table_error("${INPUT}:${line_no}: the table must begin with entry 0")
    endif()
endforeach()
if(DEFINED ENTRIES AND NOT expected EQUAL ENTRIES)
    table_error("${INPUT}: ${ENTRIES} entries expected, found ${expected}")
endif()
file(READ "${INPUT}" text)
if(text MATCHES "\\)QVTABLE\"")
    table_error("${INPUT}: the table holds the literal's end marker")
endif()
file(WRITE "${OUTPUT}.tmp"
     "// Generated from ${INPUT} by cmake/EmbedTemplateTable.cmake; do not edit.\n"
     "extern const char ${SYMBOL}[];\n"
     "const char ${SYMBOL}[] = R\"QVTABLE(${text})QVTABLE\";\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
