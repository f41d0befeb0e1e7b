# Runs the bench with no display at all and checks that it stops at once
# with a failing exit code and one line that names the way out.
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})
unset(ENV{QT_QPA_PLATFORM})
execute_process(COMMAND "${ITEMBENCH}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    TIMEOUT 20)
if(result EQUAL 0)
    message(FATAL_ERROR "the bench started without a display")
endif()
string(STRIP "${output}${errors}" said)
if(NOT said MATCHES "^itembench: no display found[^\n]*xvfb-run[^\n]*$")
    message(FATAL_ERROR "expected one line about the missing display, got:\n${said}")
endif()
