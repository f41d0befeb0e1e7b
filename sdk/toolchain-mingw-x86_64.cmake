# Cross-compiles item modules for 64-bit Windows with MinGW-w64:
#   cmake -S . -B build-win64 \
#         -DCMAKE_TOOLCHAIN_FILE=<prefix>/share/cmake/ItemModule/toolchain-mingw-x86_64.cmake \
#         -DCMAKE_PREFIX_PATH=<prefix>
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ITEM_MODULE_MINGW_TRIPLET x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${ITEM_MODULE_MINGW_TRIPLET}-gcc ${ITEM_MODULE_MINGW_TRIPLET}-gcc-posix)
find_program(CMAKE_CXX_COMPILER NAMES ${ITEM_MODULE_MINGW_TRIPLET}-g++ ${ITEM_MODULE_MINGW_TRIPLET}-g++-posix)
find_program(CMAKE_RC_COMPILER NAMES ${ITEM_MODULE_MINGW_TRIPLET}-windres windres)
if(NOT CMAKE_C_COMPILER)
    message(FATAL_ERROR "No ${ITEM_MODULE_MINGW_TRIPLET}-gcc found; on Debian install gcc-mingw-w64-x86-64")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${ITEM_MODULE_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The ItemModule package is architecture-independent and lives in the host's
# prefix, outside the MinGW root.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
