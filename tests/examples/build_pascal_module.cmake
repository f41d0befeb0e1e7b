# Included by the Pascal tests: builds SOURCE with FPC into a fresh BINARY.
file(REMOVE_RECURSE ${BINARY})
file(MAKE_DIRECTORY ${BINARY})
execute_process(COMMAND ${FPC} -Cg -FE${BINARY} -FU${BINARY} ${SOURCE}
    OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "fpc could not build ${SOURCE}:\n${output}")
endif()
