# Installs the build BUILD_DIR into a fresh PREFIX and checks that what a
# module author relies on is there. Run with -DBUILD_DIR= -DPREFIX= and the
# install folders -DBINDIR= -DLIBDIR= -DINCLUDEDIR= -DDATADIR=.
file(REMOVE_RECURSE ${PREFIX})
execute_process(
    COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "install into ${PREFIX} failed:\n${output}")
endif()

set(missing)
foreach(file IN ITEMS
        ${BINDIR}/itembench
        ${LIBDIR}/itembench/libitem_module.so
        ${INCLUDEDIR}/itembench/item_module_api.h
        ${DATADIR}/cmake/ItemModule/ItemModuleConfig.cmake
        ${DATADIR}/cmake/ItemModule/ItemModuleConfigVersion.cmake
        ${DATADIR}/cmake/ItemModule/item_module_exports.map
        ${DATADIR}/cmake/ItemModule/toolchain-mingw-i686.cmake
        ${DATADIR}/cmake/ItemModule/toolchain-mingw-x86_64.cmake)
    if(NOT EXISTS ${PREFIX}/${file})
        list(APPEND missing ${file})
    endif()
endforeach()
if(missing)
    list(JOIN missing "\n  " missing)
    message(FATAL_ERROR "the install into ${PREFIX} lacks\n  ${missing}")
endif()
