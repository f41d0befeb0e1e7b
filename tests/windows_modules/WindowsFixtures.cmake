# Windows item modules for the tests, in both sizes:
#   item_fixture_echo_NN.dll        the windowless echo, from the same source
#                                   as the Linux fixture plug-in
#   item_fixture_no_result_NN.dll   the echo without GetMyResult
#   item_fixture_fault_NN.dll       the echo whose GetMyEntAnswer writes
#                                   through a null pointer
#   item_fixture_fault_debug_NN.dll the same built with -g
#   item_fixture_overflow_NN.dll    the echo overflowing its stack in
#                                   PrepareAndShowModal
#   item_fixture_spoilt_heap_NN.dll the fault in GetMyEntAnswer over a heap
#                                   whose records are spoilt
#   item_fixture_hang_NN.dll        the echo spinning in PrepareAndShowModal
#   item_fixture_reads_input_NN.dll the echo reading its standard input to the
#                                   end in PrepareAndShowModal
#   item_fixture_dialog_NN.dll      a module with a modal window of its own
#   item_fixture_plain_dialog_NN.dll  the same without the three captions
#   item_fixture_steps_NN.dll       a window of the usual controls, for steps
#   item_fixture_own_heap_NN.dll    texts freed into a heap of the module's own
#   item_fixture_leaves_thread_NN.dll the echo leaving a thread running
#   item_fixture_starts_process_NN.dll the echo starting a process that
#                                   outlives its host
#   item_fixture_needs_dll_64.dll   the echo importing from a DLL that is nowhere
# and item_fixture_decorated_32.dll, the echo linked without --kill-at.
# Included (with include()) by the Linux tests and by the Windows build's; each says where
# they go in windows_fixture_dir.
set(fixture_echo_source ${PROJECT_SOURCE_DIR}/tests/library_run/fixture_item_plugin.c)
set(fixture_includes ${PROJECT_SOURCE_DIR}/item_module/include)
set(windows_fixture_targets)

foreach(bits 32 64)
    itembench_add_mingw_binary(item_fixture_echo_${bits} SHARED BITS ${bits}
        OUTPUT ${windows_fixture_dir}/item_fixture_echo_${bits}.dll
        SOURCES ${fixture_echo_source}
        INCLUDES ${fixture_includes})
    itembench_add_mingw_binary(item_fixture_no_result_${bits} SHARED BITS ${bits}
        OUTPUT ${windows_fixture_dir}/item_fixture_no_result_${bits}.dll
        SOURCES ${fixture_echo_source}
        INCLUDES ${fixture_includes}
        DEFINITIONS FIXTURE_WITHOUT_GetMyResult)
    itembench_add_mingw_binary(item_fixture_fault_${bits} SHARED BITS ${bits}
        OUTPUT ${windows_fixture_dir}/item_fixture_fault_${bits}.dll
        SOURCES ${fixture_echo_source}
        INCLUDES ${fixture_includes}
        DEFINITIONS FIXTURE_FAULT_IN_GETTER)
    itembench_add_mingw_binary(item_fixture_fault_debug_${bits} SHARED DEBUG BITS ${bits}
        OUTPUT ${windows_fixture_dir}/item_fixture_fault_debug_${bits}.dll
        SOURCES ${fixture_echo_source}
        INCLUDES ${fixture_includes}
        DEFINITIONS FIXTURE_FAULT_IN_GETTER)
    itembench_add_mingw_binary(item_fixture_overflow_${bits} SHARED BITS ${bits}
        OUTPUT ${windows_fixture_dir}/item_fixture_overflow_${bits}.dll
        SOURCES ${fixture_echo_source}
        INCLUDES ${fixture_includes}
        DEFINITIONS FIXTURE_OVERFLOW_IN_SHOW)
    itembench_add_mingw_binary(item_fixture_spoilt_heap_${bits} SHARED BITS ${bits}
        OUTPUT ${windows_fixture_dir}/item_fixture_spoilt_heap_${bits}.dll
        SOURCES ${fixture_echo_source}
        INCLUDES ${fixture_includes}
        DEFINITIONS FIXTURE_SPOIL_HEAP FIXTURE_FAULT_IN_GETTER)
    itembench_add_mingw_binary(item_fixture_hang_${bits} SHARED BITS ${bits}
        OUTPUT ${windows_fixture_dir}/item_fixture_hang_${bits}.dll
        SOURCES ${fixture_echo_source}
        INCLUDES ${fixture_includes}
        DEFINITIONS FIXTURE_HANG_IN_SHOW)
    itembench_add_mingw_binary(item_fixture_reads_input_${bits} SHARED BITS ${bits}
        OUTPUT ${windows_fixture_dir}/item_fixture_reads_input_${bits}.dll
        SOURCES ${fixture_echo_source}
        INCLUDES ${fixture_includes}
        DEFINITIONS FIXTURE_READS_INPUT)
    itembench_add_mingw_binary(item_fixture_dialog_${bits} SHARED BITS ${bits}
        OUTPUT ${windows_fixture_dir}/item_fixture_dialog_${bits}.dll
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/fixture_dialog_module.c
        INCLUDES ${fixture_includes})
    itembench_add_mingw_binary(item_fixture_plain_dialog_${bits} SHARED BITS ${bits}
        OUTPUT ${windows_fixture_dir}/item_fixture_plain_dialog_${bits}.dll
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/fixture_dialog_module.c
        INCLUDES ${fixture_includes}
        DEFINITIONS FIXTURE_PLAIN_CAPTIONS)
    itembench_add_mingw_binary(item_fixture_steps_${bits} SHARED BITS ${bits}
        OUTPUT ${windows_fixture_dir}/item_fixture_steps_${bits}.dll
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/fixture_steps_module.c
        INCLUDES ${fixture_includes})
    itembench_add_mingw_binary(item_fixture_own_heap_${bits} SHARED BITS ${bits}
        OUTPUT ${windows_fixture_dir}/item_fixture_own_heap_${bits}.dll
        SOURCES ${PROJECT_SOURCE_DIR}/tests/runner/fixture_own_heap_plugin.c
        INCLUDES ${fixture_includes})
    itembench_add_mingw_binary(item_fixture_leaves_thread_${bits} SHARED BITS ${bits}
        OUTPUT ${windows_fixture_dir}/item_fixture_leaves_thread_${bits}.dll
        SOURCES ${fixture_echo_source}
        INCLUDES ${fixture_includes}
        DEFINITIONS FIXTURE_LEAVES_THREAD)
    itembench_add_mingw_binary(item_fixture_starts_process_${bits} SHARED BITS ${bits}
        OUTPUT ${windows_fixture_dir}/item_fixture_starts_process_${bits}.dll
        SOURCES ${fixture_echo_source}
        INCLUDES ${fixture_includes}
        DEFINITIONS FIXTURE_STARTS_PROCESS)
    list(APPEND windows_fixture_targets item_fixture_starts_process_${bits} item_fixture_own_heap_${bits} item_fixture_leaves_thread_${bits}
        item_fixture_echo_${bits} item_fixture_no_result_${bits}
        item_fixture_fault_${bits} item_fixture_fault_debug_${bits} item_fixture_hang_${bits}
        item_fixture_reads_input_${bits} item_fixture_overflow_${bits} item_fixture_spoilt_heap_${bits}
        item_fixture_dialog_${bits} item_fixture_plain_dialog_${bits} item_fixture_steps_${bits})
endforeach()
# The echo exporting 40000 more names (its directives name them unadorned,
# as only a 64-bit DLL takes them).
itembench_add_mingw_binary(item_fixture_many_exports_64 SHARED BITS 64
    OUTPUT ${windows_fixture_dir}/item_fixture_many_exports_64.dll
    SOURCES ${fixture_echo_source}
    INCLUDES ${fixture_includes}
    DEFINITIONS FIXTURE_MANY_EXPORTS)
list(APPEND windows_fixture_targets item_fixture_many_exports_64)
itembench_add_mingw_binary(item_fixture_decorated_32 SHARED DECORATED BITS 32
    OUTPUT ${windows_fixture_dir}/item_fixture_decorated_32.dll
    SOURCES ${fixture_echo_source}
    INCLUDES ${fixture_includes})
list(APPEND windows_fixture_targets item_fixture_decorated_32)

# The echo importing from item_fixture_needed_64.dll, which is nowhere: its
# import library is made from a list of names, not from a DLL.
set(needed_import_library ${windows_fixture_dir}/libitem_fixture_needed_64.a)
find_program(ITEMBENCH_MINGW64_DLLTOOL x86_64-w64-mingw32-dlltool REQUIRED)
add_custom_command(OUTPUT ${needed_import_library}
    COMMAND ${ITEMBENCH_MINGW64_DLLTOOL} -d ${CMAKE_CURRENT_LIST_DIR}/item_fixture_needed_64.def
        -l ${needed_import_library}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/item_fixture_needed_64.def
    VERBATIM)
itembench_add_mingw_binary(item_fixture_needs_dll_64 SHARED BITS 64
    OUTPUT ${windows_fixture_dir}/item_fixture_needs_dll_64.dll
    SOURCES ${fixture_echo_source} ${needed_import_library}
    INCLUDES ${fixture_includes}
    DEFINITIONS FIXTURE_NEEDS_DLL)
list(APPEND windows_fixture_targets item_fixture_needs_dll_64)
