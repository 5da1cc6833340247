# lintian finds neither an error nor a warning in the build (its .changes and every package),
# nor the notes of a build without Debian's hardening flags or strip (informational only,
# to lintian), nor a pedantic note.
#   cmake -DSOURCE_DIR=... -DPACKAGES=... -DVERSION=... -DBUILD_DIR=... -DSCRATCH=... [-DFORTIFIED=0|1] -P check_lintian.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/package_common.cmake)
if(LUT_NO_PACKAGES)
    return()
endif()

# lintian leaves files of its own in its temporary directory: one it is given, removed after.
set(scratch ${SCRATCH}/lintian.tmp)
file(REMOVE_RECURSE ${scratch})
file(MAKE_DIRECTORY ${scratch})
execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${scratch}
                        lintian --fail-on warning --tag-display-limit 0 --display-info --pedantic
                        ${LUT_CHANGES}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
file(REMOVE_RECURSE ${scratch})
message(STATUS "lintian:\n${output}")
if(NOT result EQUAL 0 OR output MATCHES "(^|\n)[EWP]: ")
    message(FATAL_ERROR "lintian (${result}) reports errors or warnings:\n${output}\n${errors}")
endif()
# FORTIFIED=0: an unoptimised build, which has no fortified functions to use.
set(unexpected "hardening-[^ ]+|binary-has-unneeded-section")
if(DEFINED FORTIFIED AND NOT FORTIFIED)
    string(REGEX REPLACE "(^|\n)I: [^\n]*hardening-no-fortify-functions[^\n]*" "" output
           "${output}")
endif()
if(output MATCHES "(^|\n)I: [^\n]*(${unexpected})")
    message(FATAL_ERROR "built without the hardening or strip of a Debian build: "
                        "${CMAKE_MATCH_2}\n${output}")
endif()
