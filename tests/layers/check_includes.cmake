# Fails when a file of the application includes a folder that its layer may not include
# (docs/architecture.md): every feature stands on common/, resources/ and the platform's
# declarations, the shell stands on top, and nothing below the shell includes it.
#
# Usage: cmake -DSOURCE_DIR=<repository> -P check_includes.cmake
cmake_minimum_required(VERSION 3.25)

set(allowed_common platform common)
set(allowed_display common resources platform display)
set(allowed_video display common platform video)
set(allowed_camera video common resources platform camera)
set(allowed_audio common resources platform audio)
set(allowed_hook platform hook)
set(allowed_shell camera video display audio hook common resources platform shell)

set(faults "")
foreach(folder common display video camera audio hook shell)
    file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
    foreach(file ${files})
        file(STRINGS "${file}" includes REGEX "^#include \"")
        foreach(line ${includes})
            string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" path "${line}")
            string(REGEX MATCH "^[^/]+" top "${path}")
            if(path MATCHES "^platform/host/")
                list(APPEND faults "${folder}: ${file} includes ${path}, the host platform")
            elseif(NOT top IN_LIST allowed_${folder})
                list(APPEND faults "${folder}: ${file} includes ${path}")
            endif()
        endforeach()
    endforeach()
endforeach()

if(faults)
    list(JOIN faults "\n" text)
    message(FATAL_ERROR "Includes across the layers:\n${text}")
endif()
message(STATUS "Every include of the application follows its layers")
