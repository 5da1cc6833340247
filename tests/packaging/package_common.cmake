# What the checks of the Debian packages share. They are given
#   -DBUILD_DIR=<build tree> -DOUTPUT=<where the packages are built>
# and read the packages and their components from the packaging rules.
include(${BUILD_DIR}/packaging/packages.cmake)

# Runs a command in the build tree and fails the check when it fails; its output in output.
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
                    ERROR_VARIABLE errors WORKING_DIRECTORY ${BUILD_DIR})
    if(NOT result EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "${command} failed (${result}):\n${output}\n${errors}")
    endif()
    set(output "${output}" PARENT_SCOPE)
endfunction()

# The file of the built package.
function(package_file package variable)
    file(GLOB found ${OUTPUT}/${package}_${LUT_VERSION}_*.deb)
    list(LENGTH found count)
    if(NOT count EQUAL 1)
        message(FATAL_ERROR "expected one package ${package} in ${OUTPUT}, found: ${found}")
    endif()
    set(${variable} ${found} PARENT_SCOPE)
endfunction()

# One control field of the package, empty when it has none.
function(package_field package field variable)
    package_file(${package} deb)
    run(dpkg-deb --field ${deb} ${field})
    string(STRIP "${output}" output)
    set(${variable} "${output}" PARENT_SCOPE)
endfunction()

# The package names in a relation field ("a (>= 1), b | c"), without versions.
function(related_packages field variable)
    string(REGEX REPLACE " *\\([^)]*\\)" "" names "${field}")
    string(REGEX REPLACE "[ ]*[,|][ ]*" ";" names "${names}")
    list(FILTER names EXCLUDE REGEX "^$")
    set(${variable} ${names} PARENT_SCOPE)
endfunction()

# The files and links of a package, as absolute paths, sorted.
function(package_contents package variable)
    package_file(${package} deb)
    run(dpkg-deb --contents ${deb})
    string(REPLACE "\n" ";" lines "${output}")
    set(files)
    foreach(line IN LISTS lines)
        # drwxr-xr-x root/root 0 2026-12-18 00:00 ./usr/bin/  (links: "./a -> b")
        if(line MATCHES "^[-l][^ ]+ +[^ ]+ +[0-9]+ +[^ ]+ +[^ ]+ +\\.(/[^ ]+)")
            list(APPEND files ${CMAKE_MATCH_1})
        endif()
    endforeach()
    list(SORT files)
    set(${variable} ${files} PARENT_SCOPE)
endfunction()
