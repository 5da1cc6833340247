# The version of this build, from the one release number of project():
#   LUT_VERSION  the release itself for a release (its commit tagged v<release>), or the
#                release with "+<commits>.g<commit>" for a build between releases: the
#                commits since the release's tag (or, before it is tagged, since the release
#                number was set) and the commit built. Debian's order and SemVer's both put it
#                after the release, and each later commit of a branch after the one before.
# A source without git (the copy a Debian package is built from) is given its version
# (-DLUT_VERSION=...), which must be the release or the release with a suffix.
# generated/version/lut_version.h carries it to C++, for the target lut_version.

function(lut_git output)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${CMAKE_SOURCE_DIR} ${ARGN}
                    RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_QUIET
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(result EQUAL 0)
        set(${output} "${text}" PARENT_SCOPE)
    else()
        set(${output} "" PARENT_SCOPE)
    endif()
endfunction()

function(lut_version_from_git release output)
    set(${output} "" PARENT_SCOPE)
    find_package(Git QUIET)
    if(NOT GIT_FOUND)
        return()
    endif()
    lut_git(head rev-parse --verify -q HEAD)
    if(NOT head)
        return()
    endif()
    lut_git(base rev-parse --verify -q "refs/tags/v${release}^{commit}")
    if(NOT base)
        lut_git(base log -1 --format=%H "-G^project\\(.* VERSION " -- CMakeLists.txt)
    endif()
    set(version ${release})
    if(base)
        lut_git(commits rev-list --count ${base}..HEAD)
        if(commits AND NOT commits EQUAL 0)
            lut_git(short rev-parse --short=7 HEAD)
            set(version "${release}+${commits}.g${short}")
        endif()
    endif()
    # A new commit or another checkout configures again, so that the version follows it.
    lut_git(reflog rev-parse --path-format=absolute --git-path logs/HEAD)
    lut_git(head_file rev-parse --path-format=absolute --git-path HEAD)
    foreach(file IN ITEMS "${reflog}" "${head_file}")
        if(file AND EXISTS "${file}")
            set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                         "${file}")
        endif()
    endforeach()
    set(${output} "${version}" PARENT_SCOPE)
endfunction()

if(LUT_VERSION)
    if(NOT LUT_VERSION MATCHES "^${PROJECT_VERSION}(\\+[0-9A-Za-z.]+)?$")
        message(FATAL_ERROR "LUT_VERSION ${LUT_VERSION} is not release ${PROJECT_VERSION} "
                            "of CMakeLists.txt, nor a build after it (${PROJECT_VERSION}+...)")
    endif()
else()
    lut_version_from_git(${PROJECT_VERSION} LUT_VERSION)
    if(NOT LUT_VERSION)
        set(LUT_VERSION ${PROJECT_VERSION})
    endif()
endif()
message(STATUS "Version ${LUT_VERSION}")

file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/version/lut_version.h
     CONTENT "#pragma once\n// The version of this build (packaging/version.cmake).\n#define LUT_VERSION \"@LUT_VERSION@\"\n"
     @ONLY)
add_library(lut_version INTERFACE)
target_include_directories(lut_version INTERFACE ${CMAKE_BINARY_DIR}/generated/version)
