# Builds the Free Pascal example with fpc into BINARY and runs it in the
# bench: the values it reports back must be those it was given, which they
# are only when its records are laid out as item_module_api.h lays them.
# Then the checks that a windowless module can pass.
# Run with -DFPC= -DSOURCE= -DBINARY= -DITEMBENCH=.
include(${CMAKE_CURRENT_LIST_DIR}/build_pascal_module.cmake)
set(library ${BINARY}/libwindowless_item.so)

execute_process(COMMAND ${ITEMBENCH} run ${library} --answer ok --format json
        --text "Вопрос 𝄞" --script "скрипт" --id 42 --seconds 17 --lesson-type 3
    OUTPUT_VARIABLE json ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "itembench run failed (${result}):\n${json}\n${errors}")
endif()
foreach(pair IN ITEMS "GetMyQuestion=Вопрос 𝄞" "GetMyScriptForReturn=скрипт" "GetMyReturnIntValue1=42"
        "GetMyReturnIntValue2=3" "GetMyResult=17")
    string(FIND "${pair}" "=" at)
    string(SUBSTRING "${pair}" 0 ${at} getter)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${pair}" ${at} -1 expected)
    string(JSON value GET "${json}" getters ${getter})
    if(NOT value STREQUAL expected)
        message(FATAL_ERROR "${getter} gave '${value}', not '${expected}':\n${json}")
    endif()
endforeach()

execute_process(COMMAND ${ITEMBENCH} check ${library} --only exports,reload,texts,inputs --inputs 30
    OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "itembench check failed (${result}):\n${output}")
endif()
message(STATUS "the Pascal example reports what it was given and passes:\n${output}")
