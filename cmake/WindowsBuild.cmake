# The parts of itembench that build for 64-bit Windows so far, cross-built
# against the Qt of scripts/build-qt-windows.sh, and their tests, which CTest
# runs under Wine:
#   cmake -S . -B build-windows -G Ninja \
#       -DCMAKE_TOOLCHAIN_FILE=<Qt prefix>/lib/cmake/Qt6/qt.toolchain.cmake
# Every program and DLL goes to bin/, beside the DLLs they load.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

# Qt's DLLs, its platform plug-ins and the MinGW runtime of the posix
# flavour, copied beside the programs where Windows looks for them first.
set(runtime_dlls)
foreach(module Core Gui Widgets Test)
    list(APPEND runtime_dlls ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}/Qt6${module}.dll)
endforeach()
foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
        OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${runtime_path}" OR NOT EXISTS "${runtime_path}")
        message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${runtime} is")
    endif()
    list(APPEND runtime_dlls ${runtime_path})
endforeach()
file(COPY ${runtime_dlls} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
file(COPY ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}/platforms/qwindows.dll
          ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}/platforms/qoffscreen.dll
     DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/platforms)

# The tests run under Wine, in a prefix of this build tree's own; they are
# Qt Test programs, whose log Wine only shows through a file.
find_program(ITEMBENCH_WINE wine)
if(ITEMBENCH_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR sh ${PROJECT_SOURCE_DIR}/tests/windows_build/qtest_under_wine.sh ${ITEMBENCH_WINE})
else()
    message(WARNING "wine is not installed: the Windows tests are built but cannot run here")
endif()
set(ITEMBENCH_WINEPREFIX ${PROJECT_BINARY_DIR}/wine)

# Everything but the bench window, the Linux host and the program itself.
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
add_subdirectory(tests)
