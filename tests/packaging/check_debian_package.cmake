# Builds the Debian package and checks it: it holds exactly the files that installing the
# build puts under ROOT, its dependencies were found by dpkg-shlibdeps, its maintainer is
# named, and lintian reports no error.
#   cmake -DBUILD_DIR=... -DROOT=... -DOUTPUT=... -DPACKAGE=name -P check_debian_package.cmake
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
                    ERROR_VARIABLE errors WORKING_DIRECTORY ${BUILD_DIR})
    if(NOT result EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "${command} failed (${result}):\n${output}\n${errors}")
    endif()
    set(output "${output}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${OUTPUT})
run(cpack -G DEB -B ${OUTPUT} --config ${BUILD_DIR}/CPackConfig.cmake)
file(GLOB packages ${OUTPUT}/${PACKAGE}_*.deb)
list(LENGTH packages count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one package in ${OUTPUT}, found: ${packages}")
endif()
message(STATUS "package: ${packages}")

# Every file and link of the installation, and nothing else.
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${ROOT} ${ROOT}/*)
list(TRANSFORM installed PREPEND "/")
list(SORT installed)
run(dpkg-deb --contents ${packages})
string(REPLACE "\n" ";" lines "${output}")
set(packaged)
foreach(line IN LISTS lines)
    # drwxr-xr-x root/root 0 2026-12-18 00:00 ./usr/bin/  (links: "./a -> b")
    if(line MATCHES "^[-l][^ ]+ +[^ ]+ +[0-9]+ +[^ ]+ +[^ ]+ +\\.(/[^ ]+)")
        list(APPEND packaged ${CMAKE_MATCH_1})
    endif()
endforeach()
list(SORT packaged)
if(NOT installed STREQUAL packaged)
    set(missing ${installed})
    list(REMOVE_ITEM missing ${packaged})
    set(extra ${packaged})
    list(REMOVE_ITEM extra ${installed})
    message(FATAL_ERROR "the package differs from the installation\n"
                        "missing from the package: ${missing}\nonly in the package: ${extra}")
endif()
list(LENGTH packaged files)
message(STATUS "${files} files, the same as the installation")

run(dpkg-deb --field ${packages} Depends Maintainer)
if(NOT output MATCHES "Depends: [^\n]*libc6 \\(>= [^\n]*libqt6widgets6")
    message(FATAL_ERROR "dependencies not found by dpkg-shlibdeps:\n${output}")
endif()
if(NOT output MATCHES "Maintainer: [^<\n]+ <[^@>]+@[^>]+>")
    message(FATAL_ERROR "no maintainer named:\n${output}")
endif()

execute_process(COMMAND lintian --fail-on error --no-tag-display-limit ${packages}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
message(STATUS "lintian:\n${output}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "lintian reports errors (${result})")
endif()
