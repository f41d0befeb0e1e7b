# Checks that the plug-in LIBRARY defines exactly the ten entry points in its
# dynamic symbol table, or a DLL in its export table. Run with
# -DNM=<nm> -DLIBRARY=<path>, or -DOBJDUMP=<objdump> -DLIBRARY=<dll>.
set(expected
    DestroyMyDLGForm
    GetMyCorrectAnswer
    GetMyEntAnswer
    GetMyQuestion
    GetMyResult
    GetMyReturnIntValue1
    GetMyReturnIntValue2
    GetMyScriptForReturn
    PrepareAndShowModal
    PrepareStartT
)

# A DLL's export table, from -DOBJDUMP=<objdump>, in place of NM.
if(DEFINED OBJDUMP)
    set(lister ${OBJDUMP} -p)
    # Lines of the name table are "\t[   N] <name>".
    set(pattern "^\t\\[ *[0-9]+\\] ([^ ]+)$")
else()
    set(lister ${NM} -D --defined-only)
    # Lines are "<address> <type> <name>[@version]".
    set(pattern "^[0-9a-fA-F]* *[A-Za-z] ([^ @]+)")
endif()
execute_process(
    COMMAND ${lister} ${LIBRARY}
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${lister} failed on ${LIBRARY}: ${errors}")
endif()

string(REPLACE "\n" ";" lines "${output}")
set(names)
foreach(line IN LISTS lines)
    if(line MATCHES "${pattern}")
        list(APPEND names "${CMAKE_MATCH_1}")
    endif()
endforeach()
list(SORT names)
list(SORT expected)

if(NOT names STREQUAL expected)
    list(JOIN names "\n  " got)
    list(JOIN expected "\n  " want)
    message(FATAL_ERROR "${LIBRARY} defines\n  ${got}\nbut must define exactly\n  ${want}")
endif()
message(STATUS "${LIBRARY}: exactly the ten entry points")
