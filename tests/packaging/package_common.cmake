# What the checks of the Debian packages share. They are given
#   -DSOURCE_DIR=<source tree> -DPACKAGES=<where dpkg-buildpackage put the packages>
#   -DVERSION=<the version of this build> -DBUILD_DIR=<the build tree>
#   -DSCRATCH=<a directory of the check's own> [-DREQUIRED=1]
# and read the packages from debian/control and their components from debian/rules. Without
# packages (scripts/build-packages.sh makes them) a check is skipped, unless REQUIRED.

# Runs a command and fails the check when it fails; its output in output.
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
                    ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "${command} failed (${result}):\n${output}\n${errors}")
    endif()
    set(output "${output}" PARENT_SCOPE)
endfunction()

file(STRINGS ${SOURCE_DIR}/debian/control package_lines REGEX "^Package: ")
set(LUT_PACKAGES)
foreach(line IN LISTS package_lines)
    string(REGEX REPLACE "^Package: *" "" name "${line}")
    list(APPEND LUT_PACKAGES ${name})
endforeach()
file(STRINGS ${SOURCE_DIR}/debian/rules component_lines REGEX "^components_")
foreach(line IN LISTS component_lines)
    if(line MATCHES "^components_([^ ]+) *:?= *(.*)$")
        string(REPLACE " " ";" components "${CMAKE_MATCH_2}")
        set(LUT_PACKAGE_COMPONENTS_${CMAKE_MATCH_1} ${components})
    endif()
endforeach()
set(LUT_TOOL_PACKAGE hlr7300-lut-update)
set(LUT_CLI_PACKAGE hlr7300-lut-update-cli)
set(LUT_DEVICE_PACKAGE libvelqport-hlr7300)
set(LUT_EMULATOR_PACKAGE hlr7300-emulator)

# Fails the check with every failure it collected, one a line.
function(report_failures failures)
    if(failures)
        list(JOIN failures "\n" text)
        message(FATAL_ERROR "${text}")
    endif()
endfunction()

# The one .changes of the build; none: skipped (or failed, when the packages are required).
file(GLOB LUT_CHANGES ${PACKAGES}/hlr7300-lut-update_*.changes)
list(LENGTH LUT_CHANGES changes_count)
if(changes_count EQUAL 0)
    if(REQUIRED OR "$ENV{LUT_REQUIRE_PACKAGES}")
        message(FATAL_ERROR "no packages in ${PACKAGES}: scripts/build-packages.sh makes them")
    endif()
    message("SKIPPED: no packages in ${PACKAGES} (scripts/build-packages.sh makes them)")
    set(LUT_NO_PACKAGES TRUE)
    return()
elseif(NOT changes_count EQUAL 1)
    message(FATAL_ERROR "more than one build in ${PACKAGES}: ${LUT_CHANGES}")
endif()
file(STRINGS ${LUT_CHANGES} version_line REGEX "^Version: ")
string(REGEX REPLACE "^Version: *" "" LUT_PACKAGE_VERSION "${version_line}")
if(NOT LUT_PACKAGE_VERSION STREQUAL VERSION)
    message(FATAL_ERROR "the packages in ${PACKAGES} are of ${LUT_PACKAGE_VERSION}, this build "
                        "is ${VERSION}: scripts/build-packages.sh makes them anew")
endif()

# The file of the built package.
function(package_file package variable)
    file(GLOB found ${PACKAGES}/${package}_${LUT_PACKAGE_VERSION}_*.deb)
    list(LENGTH found count)
    if(NOT count EQUAL 1)
        message(FATAL_ERROR "expected one package ${package} in ${PACKAGES}, found: ${found}")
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
