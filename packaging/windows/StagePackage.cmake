# cmake -DMANIFEST=<list> -DSTAGE=<folder> -DNSIS_FILES=<file> -DSTRIP=<strip> -P StagePackage.cmake
# Copies every file of the list into its folder of the stage, made anew,
# its programs and DLLs without their debug information (a third of the
# size, and the MinGW runtime's is most of it), and writes the NSIS lines that install those files and remove them again:
# the uninstaller removes what was installed and nothing a user put beside.
file(REMOVE_RECURSE ${STAGE})
file(STRINGS ${MANIFEST} entries)
set(install_lines)
set(remove_lines)
set(folders)
foreach(entry IN LISTS entries)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 source)
    list(GET parts 1 folder)
    if(NOT EXISTS ${source})
        message(FATAL_ERROR "the package needs ${source}, which is not there")
    endif()
    file(COPY ${source} DESTINATION ${STAGE}/${folder})
    get_filename_component(name ${source} NAME)
    if(name MATCHES "\\.(exe|dll)$")
        execute_process(COMMAND ${STRIP} --strip-debug ${STAGE}/${folder}/${name} RESULT_VARIABLE stripped)
        if(NOT stripped EQUAL 0)
            message(FATAL_ERROR "${STRIP} could not strip ${name}")
        endif()
    endif()
    string(REPLACE "/" "\\" windows_folder "${folder}")
    set(target_folder "$INSTDIR")
    if(NOT folder STREQUAL ".")
        set(target_folder "$INSTDIR\\${windows_folder}")
        # The folder and every folder above it, to be removed in the end.
        set(parent "${folder}")
        while(NOT parent STREQUAL "")
            string(REPLACE "/" "\\" windows_parent "${parent}")
            list(APPEND folders "${windows_parent}")
            get_filename_component(parent "${parent}" DIRECTORY)
        endwhile()
    endif()
    string(APPEND install_lines "  SetOutPath \"${target_folder}\"\n  File \"${STAGE}/${folder}/${name}\"\n")
    string(APPEND remove_lines "  Delete \"${target_folder}\\${name}\"\n")
endforeach()

# Deepest folders first; RMDir leaves a folder that still holds anything.
list(REMOVE_DUPLICATES folders)
list(SORT folders ORDER DESCENDING)
foreach(folder IN LISTS folders)
    string(APPEND remove_lines "  RMDir \"$INSTDIR\\${folder}\"\n")
endforeach()

file(WRITE ${NSIS_FILES} "!macro InstallFiles\n${install_lines}!macroend\n\n!macro RemoveFiles\n${remove_lines}!macroend\n")
