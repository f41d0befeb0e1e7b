# Checks that the plug-in LIBRARY defines exactly the ten entry points in its
# dynamic symbol table. Run with -DNM=<nm> -DLIBRARY=<path>.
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

execute_process(
    COMMAND ${NM} -D --defined-only ${LIBRARY}
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${errors}")
endif()

# Lines are "<address> <type> <name>[@version]".
string(REPLACE "\n" ";" lines "${output}")
set(names)
foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] ([^ @]+)")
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
