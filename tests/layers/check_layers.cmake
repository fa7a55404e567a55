# Fails when a file includes, or a folder's library links, what its layer may not use
# (docs/architecture.md, "What each folder may include"): every feature stands on common/,
# resources/ and the platform's declarations, the shell stands on top of the features and
# nothing below it includes it; the platform's declarations stand on nothing, its host
# implementation on the platform alone, and the simulator on the platform and the resources,
# reaching the program only through its entry point. And the host platform's namespaces are
# named after their folders.
#
# Usage: cmake -DSOURCE_DIR=<repository> -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)

# What a layer's files may include: the include path starts with one of `allowed_LAYER` (a
# folder with its "/", or one file) and with none of `denied_LAYER`.
set(allowed_common platform/ common/)
set(allowed_display common/ resources/ platform/ display/)
set(allowed_video display/ common/ platform/ video/)
set(allowed_camera video/ common/ resources/ platform/ camera/)
set(allowed_audio common/ resources/ platform/ audio/)
set(allowed_hook platform/ hook/)
set(allowed_shell camera/ video/ display/ audio/ hook/ common/ resources/ platform/ shell/)
foreach(layer common display video camera audio hook shell)
    set(denied_${layer} platform/host/)
endforeach()
# The platform's declarations (the files of platform/ itself), its host implementation and the
# simulator.
set(allowed_declarations platform/)
set(denied_declarations platform/host/)
set(allowed_host platform/)
set(denied_host "")
set(allowed_simulator platform/ resources/ simulator/ shell/app_main.h shell/bench_entry_points.h)
set(denied_simulator "")

set(application common display video camera audio hook shell)
set(faults "")

# Checks every include of `files`, which belong to `layer`.
function(check_includes layer)
    set(found "")
    foreach(file ${ARGN})
        file(STRINGS "${file}" includes REGEX "^#include \"")
        foreach(line ${includes})
            string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" path "${line}")
            set(allowed FALSE)
            foreach(prefix ${allowed_${layer}})
                string(FIND "${path}" "${prefix}" at)
                if(at EQUAL 0)
                    set(allowed TRUE)
                endif()
            endforeach()
            foreach(prefix ${denied_${layer}})
                string(FIND "${path}" "${prefix}" at)
                if(at EQUAL 0)
                    set(allowed FALSE)
                endif()
            endforeach()
            if(NOT allowed)
                file(RELATIVE_PATH name "${SOURCE_DIR}" "${file}")
                list(APPEND found "${layer}: ${name} includes ${path}")
            endif()
        endforeach()
    endforeach()
    set(faults ${faults} ${found} PARENT_SCOPE)
endfunction()

foreach(layer ${application} simulator)
    file(GLOB_RECURSE files "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp")
    check_includes(${layer} ${files})
endforeach()
file(GLOB files "${SOURCE_DIR}/platform/*.h" "${SOURCE_DIR}/platform/*.cpp")
check_includes(declarations ${files})
file(GLOB_RECURSE files "${SOURCE_DIR}/platform/host/*.h" "${SOURCE_DIR}/platform/host/*.cpp")
check_includes(host ${files})

# What each library links: only the libraries of the folders its layer may include. The host
# platform's libraries are the platform's; the program `quorvix` is the simulator around the
# shell (its entry point).
set(libraries_platform quorvix_platform quorvix_host_text quorvix_host_resources quorvix_screen
    quorvix_devices quorvix_media_plugin)
set(libraries_resources quorvix_resources)
foreach(layer common display video camera audio hook)
    set(libraries_${layer} quorvix_${layer})
endforeach()
set(libraries_shell quorvix_app)
set(libraries_simulator quorvix_simulator)
set(libraries_program quorvix)
set(library_layers platform resources ${application} simulator program)
# The layer a library's own links follow, and the folders they may reach.
set(links_of_platform host)
set(links_of_program program)
set(allowed_program simulator/ shell/)

file(GLOB_RECURSE lists "${SOURCE_DIR}/platform/host/CMakeLists.txt")
foreach(folder ${application} simulator resources)
    list(APPEND lists "${SOURCE_DIR}/${folder}/CMakeLists.txt")
endforeach()
foreach(list_file ${lists})
    file(RELATIVE_PATH name "${SOURCE_DIR}" "${list_file}")
    file(READ "${list_file}" text)
    string(REGEX MATCHALL "target_link_libraries\\([^)]*\\)" calls "${text}")
    foreach(call ${calls})
        string(REGEX MATCHALL "[A-Za-z0-9_:]+" words "${call}")
        list(REMOVE_AT words 0) # target_link_libraries
        list(POP_FRONT words target)
        set(target_layer "")
        foreach(layer ${library_layers})
            if(target IN_LIST libraries_${layer})
                set(target_layer ${layer})
            endif()
        endforeach()
        if(target_layer STREQUAL "")
            list(APPEND faults "${name}: ${target} is no library of a layer this check knows")
            continue()
        endif()
        set(rules ${target_layer})
        if(DEFINED links_of_${target_layer})
            set(rules ${links_of_${target_layer}})
        endif()
        foreach(linked ${words})
            if(NOT linked MATCHES "^quorvix" OR linked STREQUAL "quorvix_warnings")
                continue()
            endif()
            set(linked_layer "")
            foreach(layer ${library_layers})
                if(linked IN_LIST libraries_${layer})
                    set(linked_layer ${layer})
                endif()
            endforeach()
            if(NOT "${linked_layer}/" IN_LIST allowed_${rules})
                list(APPEND faults "${target_layer}: ${name} links ${target} to ${linked}")
            endif()
        endforeach()
    endforeach()
endforeach()

# A namespace named after a folder of the host platform is declared in that folder only:
# host::user in platform/host/user/, host::screen in platform/host/screen/.
file(GLOB host_folders LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}/platform/host"
    "${SOURCE_DIR}/platform/host/*")
file(GLOB_RECURSE files "${SOURCE_DIR}/platform/host/*.h" "${SOURCE_DIR}/platform/host/*.cpp")
foreach(file ${files})
    file(RELATIVE_PATH name "${SOURCE_DIR}" "${file}")
    file(STRINGS "${file}" declarations REGEX "^namespace (host::)?[a-z_]+ {")
    foreach(line ${declarations})
        string(REGEX REPLACE "^namespace (host::)?([a-z_]+) {.*" "\\2" namespace "${line}")
        if(namespace IN_LIST host_folders AND NOT name MATCHES "^platform/host/${namespace}/")
            set(fault "host: ${name} declares namespace host::${namespace}")
            list(APPEND faults "${fault}, the name of platform/host/${namespace}/")
        endif()
    endforeach()
endforeach()

if(faults)
    list(JOIN faults "\n" text)
    message(FATAL_ERROR "Includes, links and namespaces across the layers:\n${text}")
endif()
message(STATUS "Every include and link of the application, the platform and the simulator "
               "follows its layers, and the host platform's namespaces their folders")
