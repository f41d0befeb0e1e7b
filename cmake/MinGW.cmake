# Windows binaries cross-compiled with Debian's MinGW-w64: the item hosts
# that run Windows item modules under Wine, and the Windows test modules.
#
# itembench_add_mingw_binary(<target> BITS <32|64> OUTPUT <file> SOURCES <files...>
#                            [SHARED [DECORATED]] [DEBUG] [INCLUDES <dirs...>] [DEFINITIONS <defs...>]
#                            [LIBRARIES <names...>])
# Builds <file> with the MinGW compiler of that size, as part of `all`.
# A DLL exports its stdcall functions under their plain names, as Windows
# item modules do; DECORATED leaves them as the linker names them
# (a 32-bit DLL's Name@N). DEBUG keeps the debug information (DWARF) that
# -g writes, unoptimised, as a module author's debug build has it.

find_program(ITEMBENCH_MINGW32_CC i686-w64-mingw32-gcc)
find_program(ITEMBENCH_MINGW64_CC x86_64-w64-mingw32-gcc)
if(NOT ITEMBENCH_MINGW32_CC OR NOT ITEMBENCH_MINGW64_CC)
    message(FATAL_ERROR
        "MinGW-w64 (i686-w64-mingw32-gcc, x86_64-w64-mingw32-gcc) is needed for the Windows item "
        "hosts; scripts/install-deps.sh installs it (Debian: gcc-mingw-w64-i686 gcc-mingw-w64-x86-64).")
endif()

function(itembench_add_mingw_binary target)
    cmake_parse_arguments(ARG "SHARED;DECORATED;DEBUG" "BITS;OUTPUT" "SOURCES;INCLUDES;DEFINITIONS;LIBRARIES" ${ARGN})
    if(ARG_BITS STREQUAL "32")
        set(compiler ${ITEMBENCH_MINGW32_CC})
    elseif(ARG_BITS STREQUAL "64")
        set(compiler ${ITEMBENCH_MINGW64_CC})
    else()
        message(FATAL_ERROR "itembench_add_mingw_binary(${target}): BITS must be 32 or 64")
    endif()
    set(sources)
    foreach(source IN LISTS ARG_SOURCES)
        get_filename_component(source ${source} ABSOLUTE)
        list(APPEND sources ${source})
    endforeach()
    # Stripped, as modules ship: Wine maps less and loads faster.
    set(flags -std=c11 -O2 -Wall -Wextra -Werror -static -s)
    if(ARG_DEBUG)
        set(flags -std=c11 -g -O0 -Wall -Wextra -Werror -static)
    endif()
    foreach(dir IN LISTS ARG_INCLUDES)
        list(APPEND flags -I${dir})
    endforeach()
    foreach(definition IN LISTS ARG_DEFINITIONS)
        list(APPEND flags -D${definition})
    endforeach()
    if(ARG_SHARED)
        list(APPEND flags -shared)
        # DECORATED keeps a 32-bit DLL's stdcall names as Name@N.
        if(NOT ARG_DECORATED)
            list(APPEND flags -Wl,--kill-at)
        endif()
    endif()
    set(libraries)
    foreach(library IN LISTS ARG_LIBRARIES)
        list(APPEND libraries -l${library})
    endforeach()
    get_filename_component(output_dir ${ARG_OUTPUT} DIRECTORY)
    add_custom_command(
        OUTPUT ${ARG_OUTPUT}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${output_dir}
        COMMAND ${compiler} ${flags} -MD -MF ${ARG_OUTPUT}.d ${sources} -o ${ARG_OUTPUT} ${libraries}
        DEPENDS ${sources}
        DEPFILE ${ARG_OUTPUT}.d
        COMMENT "MinGW ${ARG_BITS}-bit: ${target}"
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${ARG_OUTPUT})
    set_target_properties(${target} PROPERTIES OUTPUT_FILE ${ARG_OUTPUT})
endfunction()
