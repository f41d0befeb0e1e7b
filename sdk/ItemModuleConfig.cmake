# ItemModule: build item modules for itembench.
#
#   find_package(ItemModule REQUIRED)
#   item_module_add_plugin(myitem SOURCES myitem.c)
#
# Targets:
#   ItemModule::api        the plug-in header item_module_api.h (plain C99/C++)
#   ItemModule::itembench  the bench, for a module's own tests
#
# item_module_add_plugin(<name> SOURCES <files...>)
#   A loadable module (MODULE library) that exports exactly the ten entry
#   points and nothing else: hidden visibility, the package's version script,
#   no STB_GNU_UNIQUE symbols (they would keep the module mapped after it is
#   released), no undefined symbols left for the host to fill in. Where the
#   linker knows --require-defined (GNU ld), an entry point that the sources
#   do not define fails the link and is named there. On Windows
#   the DLL is named <name>.dll and exports the undecorated names a host
#   looks up. Link what else the module needs with target_link_libraries().

if(CMAKE_VERSION VERSION_LESS 3.19)
    set(${CMAKE_FIND_PACKAGE_NAME}_FOUND FALSE)
    set(${CMAKE_FIND_PACKAGE_NAME}_NOT_FOUND_MESSAGE "ItemModule needs CMake 3.19 or newer")
    return()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/ItemModuleTargets.cmake)
include(CheckCompilerFlag)
include(CheckLinkerFlag)

set_property(GLOBAL PROPERTY ITEM_MODULE_EXPORTS_MAP ${CMAKE_CURRENT_LIST_DIR}/item_module_exports.map)

# Adds -fno-gnu-unique for each enabled language whose compiler knows it
# (GCC does, Clang does not and makes no such symbols).
function(_item_module_no_gnu_unique target)
    get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
    foreach(language IN ITEMS C CXX)
        if(NOT language IN_LIST languages)
            continue()
        endif()
        check_compiler_flag(${language} -fno-gnu-unique ITEM_MODULE_${language}_HAS_NO_GNU_UNIQUE)
        if(ITEM_MODULE_${language}_HAS_NO_GNU_UNIQUE)
            target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:${language}>:-fno-gnu-unique>)
        endif()
    endforeach()
endfunction()

# Makes the link of target fail, naming each of the ten entry points that its
# sources do not define, when the linker can: the version script alone would
# quietly export nothing under a misspelt or C++-mangled name.
function(_item_module_require_entry_points target)
    get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
    foreach(language IN ITEMS C CXX)
        if(language IN_LIST languages)
            check_linker_flag(${language} "LINKER:--require-defined=main" ITEM_MODULE_LINKER_REQUIRES_DEFINED)
            break()
        endif()
    endforeach()
    if(NOT ITEM_MODULE_LINKER_REQUIRES_DEFINED)
        return()
    endif()
    foreach(entry_point IN ITEMS PrepareStartT PrepareAndShowModal DestroyMyDLGForm GetMyQuestion
            GetMyScriptForReturn GetMyReturnIntValue1 GetMyReturnIntValue2 GetMyEntAnswer GetMyCorrectAnswer
            GetMyResult)
        target_link_options(${target} PRIVATE "LINKER:--require-defined=${entry_point}")
    endforeach()
endfunction()

function(item_module_add_plugin name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES")
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "item_module_add_plugin: unknown arguments: ${ARG_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT ARG_SOURCES)
        message(FATAL_ERROR "item_module_add_plugin(${name}): no SOURCES given")
    endif()

    add_library(${name} MODULE ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ItemModule::api)
    set_target_properties(${name} PROPERTIES
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)

    if(WIN32)
        set_target_properties(${name} PROPERTIES PREFIX "")
        if(MINGW)
            # stdcall names would otherwise be exported as PrepareStartT@36;
            # the runtime is linked in so the DLL needs nothing beside it.
            target_link_options(${name} PRIVATE -Wl,--kill-at -static-libgcc
                $<$<LINK_LANGUAGE:CXX>:-static-libstdc++>)
        endif()
        return()
    endif()

    get_property(exports_map GLOBAL PROPERTY ITEM_MODULE_EXPORTS_MAP)
    _item_module_no_gnu_unique(${name})
    _item_module_require_entry_points(${name})
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${exports_map})
    # Every reference inside the module binds to its own definitions, never
    # to a host's symbols of the same name.
    target_link_options(${name} PRIVATE
        -Wl,--version-script=${exports_map}
        -Wl,-Bsymbolic
        -Wl,--no-undefined)
endfunction()
