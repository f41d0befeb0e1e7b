# Makes the manual page itembench(1) from the program's own --help texts,
# so that the two cannot say different things.
#   cmake -DITEMBENCH=path -DVERSION=x.y -DOUTPUT=itembench.1.gz -P ManPage.cmake
foreach(variable ITEMBENCH VERSION OUTPUT)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "ManPage.cmake: ${variable} is not set")
    endif()
endforeach()

# --help needs no window; without a display the program would look for one.
set(ENV{QT_QPA_PLATFORM} offscreen)

function(help_text out)
    execute_process(COMMAND "${ITEMBENCH}" ${ARGN} --help
        OUTPUT_VARIABLE text RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "ManPage.cmake: itembench ${ARGN} --help failed (${status}): ${errors}")
    endif()
    # roff: a backslash is \e, a minus is \- (so options copy as typed), and a
    # line may not begin with a control character.
    string(REPLACE "\\" "\\e" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

help_text(overview)
help_text(run_help run)
help_text(check_help check)
help_text(test_help test)

file(WRITE "${OUTPUT}.roff"
".TH ITEMBENCH 1 \"\" \"itembench ${VERSION}\" \"User Commands\"
.SH NAME
itembench \\- test bench for item modules: the bench window, run, check and test
.SH SYNOPSIS
.nf
${overview}.fi
.SH ITEMBENCH RUN
.nf
${run_help}.fi
.SH ITEMBENCH CHECK
.nf
${check_help}.fi
.SH ITEMBENCH TEST
.nf
${test_help}.fi
.SH SEE ALSO
The guides in /usr/share/doc/itembench/docs/: command\\-line.md, reports.md,
windows\\-modules.md, item\\-modules.md.
")
# Debian keeps manual pages compressed, without a time stamp in the header.
execute_process(COMMAND gzip -9 -n -c "${OUTPUT}.roff" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "ManPage.cmake: gzip failed (${status})")
endif()
