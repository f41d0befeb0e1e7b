# The parts of itembench that build for 64-bit Windows so far (all but the
# bench window and the Linux host), cross-built
# against the Qt of scripts/build-qt-windows.sh, and their tests, which CTest
# runs under Wine:
#   cmake -S . -B build-windows -G Ninja \
#       -DCMAKE_TOOLCHAIN_FILE=<Qt prefix>/lib/cmake/Qt6/qt.toolchain.cmake
# Every program and DLL goes to bin/, beside the DLLs they load.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

# Qt's DLLs, its platform plug-ins and style, and the MinGW runtime of the
# posix flavour, copied beside the programs where Windows looks for them
# first. The programs need those of ITEMBENCH_PROGRAM_DLLS; the tests also
# Qt Test and the offscreen platform.
set(ITEMBENCH_PROGRAM_DLLS)
foreach(module Core Gui Widgets)
    list(APPEND ITEMBENCH_PROGRAM_DLLS ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}/Qt6${module}.dll)
endforeach()
foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
        OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${runtime_path}" OR NOT EXISTS "${runtime_path}")
        message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${runtime} is")
    endif()
    list(APPEND ITEMBENCH_PROGRAM_DLLS ${runtime_path})
endforeach()
set(ITEMBENCH_QT_PLUGINS ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS})
file(COPY ${ITEMBENCH_PROGRAM_DLLS} ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}/Qt6Test.dll
     DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
file(COPY ${ITEMBENCH_QT_PLUGINS}/platforms/qwindows.dll ${ITEMBENCH_QT_PLUGINS}/platforms/qoffscreen.dll
     DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/platforms)
file(COPY ${ITEMBENCH_QT_PLUGINS}/styles/qwindowsvistastyle.dll
     DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/styles)

# The tests run under Wine, in a prefix of this build tree's own; they are
# Qt Test programs, whose log Wine only shows through a file.
find_program(ITEMBENCH_WINE wine)
if(ITEMBENCH_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR sh ${PROJECT_SOURCE_DIR}/tests/windows_build/qtest_under_wine.sh ${ITEMBENCH_WINE})
else()
    message(WARNING "wine is not installed: the Windows tests are built but cannot run here")
endif()
set(ITEMBENCH_WINEPREFIX ${PROJECT_BINARY_DIR}/wine)

# Everything but the Linux host.
add_subdirectory(item_module)
add_subdirectory(settings)
add_subdirectory(runner/protocol)
add_subdirectory(runner/module)
add_subdirectory(runner/findings)
add_subdirectory(runner/window)
add_subdirectory(windows_host)
add_subdirectory(runner/host)
add_subdirectory(runner/process_setup)
add_subdirectory(cli)
add_subdirectory(bench)
add_subdirectory(app)

# The Windows hosts (built above, both sizes, with Debian's MinGW
# compilers) copied beside itembench.exe, where it looks for them first;
# so this tree needs no other to run.
set(windows_hosts)
foreach(bits 32 64)
    set(host ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/item-host-${bits}.exe)
    add_custom_command(OUTPUT ${host}
        COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_BINARY_DIR}/windows_host/item-host-${bits}.exe ${host}
        DEPENDS item_host_${bits} ${PROJECT_BINARY_DIR}/windows_host/item-host-${bits}.exe
        VERBATIM)
    list(APPEND windows_hosts ${host})
endforeach()
add_custom_target(windows_hosts_beside_program ALL DEPENDS ${windows_hosts})

add_subdirectory(packaging/windows)
add_subdirectory(tests)
