# Stops the Wine server of the tests' prefix (WINEPREFIX), if one runs.
find_program(wineserver NAMES wineserver PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT wineserver)
    find_program(wineserver NAMES wineserver)
endif()
if(wineserver AND EXISTS "$ENV{WINEPREFIX}")
    execute_process(COMMAND ${wineserver} -k RESULT_VARIABLE ignored OUTPUT_QUIET ERROR_QUIET)
endif()
