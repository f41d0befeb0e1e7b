# Configures and builds the example SOURCE into a fresh BINARY against the
# package installed in PREFIX, as a module author's own project would.
# Run with -DSOURCE= -DBINARY= -DPREFIX= -DGENERATOR= -DMAKE_PROGRAM= and
# either -DTOOLCHAIN=<file> or -DC_COMPILER= -DCXX_COMPILER=. With
# -DEXPECT_BUILD_ERROR=<regex>, the build must fail with output that matches it.
file(REMOVE_RECURSE ${BINARY})
set(configure ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G ${GENERATOR}
    -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
    -DCMAKE_PREFIX_PATH=${PREFIX}
    -DCMAKE_BUILD_TYPE=RelWithDebInfo)
if(TOOLCHAIN)
    list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
else()
    list(APPEND configure -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
endif()

foreach(step IN ITEMS configure build)
    if(step STREQUAL "build")
        set(command ${CMAKE_COMMAND} --build ${BINARY})
    else()
        set(command ${configure})
    endif()
    execute_process(COMMAND ${command}
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output
        RESULT_VARIABLE result)
    if(step STREQUAL "build" AND DEFINED EXPECT_BUILD_ERROR)
        if(result EQUAL 0)
            message(FATAL_ERROR "${SOURCE} built, though it should not have:\n${output}")
        elseif(NOT output MATCHES "${EXPECT_BUILD_ERROR}")
            message(FATAL_ERROR "the build of ${SOURCE} failed without saying '${EXPECT_BUILD_ERROR}':\n${output}")
        endif()
        message(STATUS "the build of ${SOURCE} failed as it should:\n${output}")
        return()
    endif()
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${step} of ${SOURCE} failed:\n${output}")
    endif()
endforeach()
message(STATUS "built ${SOURCE} in ${BINARY}")
