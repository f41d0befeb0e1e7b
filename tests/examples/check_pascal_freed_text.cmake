# Builds a Free Pascal module on its own heap manager whose getters return
# the characters of a local string, freed as they return, and runs it: the
# run fails on each of the four texts, though the heap keeps a freed block
# as it was until the module's next string takes it.
# Run with -DFPC= -DSOURCE= -DBINARY= -DITEMBENCH=.
include(${CMAKE_CURRENT_LIST_DIR}/build_pascal_module.cmake)
execute_process(COMMAND ${ITEMBENCH} run ${BINARY}/libfreed_text_item.so --text "Вопрос"
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 7)
    message(FATAL_ERROR "itembench run exited ${result}, not 7:\n${output}\n${errors}")
endif()
foreach(getter IN ITEMS GetMyQuestion GetMyScriptForReturn GetMyEntAnswer GetMyCorrectAnswer)
    string(FIND "${errors}" "${getter} returned a text that did not outlive the call" at)
    if(at LESS 0)
        message(FATAL_ERROR "nothing said of ${getter}:\n${errors}")
    endif()
endforeach()
message(STATUS "the freed texts of a Pascal module were found:\n${errors}")
