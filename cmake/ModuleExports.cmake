# cmake "-DMODULES=<shared library>;…" -DNM=<nm> -DOUTPUT=<file> -P ModuleExports.cmake
# A linker dynamic list of the symbols of our namespace the modules leave undefined: the executable that
# loads them exports these and no others.
set(listing "")
foreach(module ${MODULES})
    execute_process(COMMAND ${NM} -D --undefined-only ${module} OUTPUT_VARIABLE undefined COMMAND_ERROR_IS_FATAL ANY)
    string(APPEND listing "${undefined}")
endforeach()
string(REGEX MATCHALL "_Z(N|NK|TVN|TIN|TSN)8tarnwick[^ \n@]*" symbols "${listing}")
list(REMOVE_DUPLICATES symbols)
list(SORT symbols)
set(text "{\n")
foreach(symbol ${symbols})
    string(APPEND text "    ${symbol};\n")
endforeach()
string(APPEND text "};\n")
# Rewritten only when it changes, so the executable relinks only then.
file(WRITE ${OUTPUT}.new "${text}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
