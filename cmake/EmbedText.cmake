# Writes a C++ source whose function FUNCTION answers the text of INPUT.
# Usage: cmake -DINPUT=<file> -DOUTPUT=<source> -DFUNCTION=<name> -DHEADER=<include> -P EmbedText.cmake
file(READ "${INPUT}" content)
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
    "// Generated at build time from ${name}; edit that file instead.\n"
    "#include \"${HEADER}\"\n\n"
    "const char* ${FUNCTION}()\n{\n    return R\"qvtext(${content})qvtext\";\n}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
