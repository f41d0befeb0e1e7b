# Checks that the Windows DLL LIBRARY exports exactly the ten entry points,
# by their plain names (no stdcall @N decoration). Run with
# -DOBJDUMP=<a MinGW objdump> -DLIBRARY=<path>.
if(NOT OBJDUMP)
    message(FATAL_ERROR "no MinGW objdump found: install binutils-mingw-w64-i686 and binutils-mingw-w64-x86-64")
endif()
execute_process(
    COMMAND ${OBJDUMP} -p ${LIBRARY}
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} failed on ${LIBRARY}: ${errors}")
endif()

# The export names follow "[Ordinal/Name Pointer] Table" as "\t[   N] Name".
string(FIND "${output}" "[Ordinal/Name Pointer] Table" at)
set(names)
if(at GREATER_EQUAL 0)
    string(SUBSTRING "${output}" ${at} -1 table)
    string(REPLACE "\n" ";" lines "${table}")
    list(POP_FRONT lines)
    foreach(line IN LISTS lines)
        if(NOT line MATCHES "^[ \t]*\\[ *[0-9]+\\] (.+)$")
            break()
        endif()
        list(APPEND names "${CMAKE_MATCH_1}")
    endforeach()
endif()

set(expected DestroyMyDLGForm GetMyCorrectAnswer GetMyEntAnswer GetMyQuestion GetMyResult
    GetMyReturnIntValue1 GetMyReturnIntValue2 GetMyScriptForReturn PrepareAndShowModal PrepareStartT)
list(SORT names)
if(NOT names STREQUAL expected)
    list(JOIN names "\n  " got)
    list(JOIN expected "\n  " want)
    message(FATAL_ERROR "${LIBRARY} exports\n  ${got}\nbut must export exactly\n  ${want}")
endif()
message(STATUS "${LIBRARY}: exactly the ten entry points")
