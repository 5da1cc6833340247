# Every place that states the version takes it from the release of CMakeLists.txt: the top of
# debian/changelog is that release, the build's version is it or a build after it, and the
# Ansible collection, where it has a galaxy.yml of its own, says the same release.
#   cmake -DSOURCE_DIR=... -DRELEASE=<project()'s> -DVERSION=<the build's> -P check_versions.cmake
cmake_minimum_required(VERSION 3.25)

set(failures)
file(STRINGS ${SOURCE_DIR}/debian/changelog top LIMIT_COUNT 1)
if(NOT top MATCHES "^hlr7300-lut-update \\(([^)]+)\\) ")
    list(APPEND failures "debian/changelog begins with no entry: ${top}")
elseif(NOT CMAKE_MATCH_1 STREQUAL RELEASE)
    list(APPEND failures "debian/changelog's release is ${CMAKE_MATCH_1}, CMakeLists.txt's ${RELEASE}")
endif()
if(NOT VERSION MATCHES "^${RELEASE}(\\+[0-9]+\\.g[0-9a-f]+)?$")
    list(APPEND failures "the build's version ${VERSION} is neither ${RELEASE} nor a build after it")
endif()
file(GLOB_RECURSE galaxies ${SOURCE_DIR}/deploy/galaxy.yml)
foreach(galaxy IN LISTS galaxies)
    file(STRINGS ${galaxy} version_line REGEX "^version:")
    if(version_line AND NOT version_line MATCHES "^version: *[\"']?${RELEASE}[\"']? *$")
        list(APPEND failures "${galaxy} says ${version_line}, CMakeLists.txt ${RELEASE}")
    endif()
endforeach()
if(failures)
    list(JOIN failures "\n" text)
    message(FATAL_ERROR "${text}")
endif()
message(STATUS "release ${RELEASE}, this build ${VERSION}")
