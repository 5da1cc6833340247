# Builds the Debian packages from the build tree into OUTPUT: exactly one of each package
# the packaging rules name, and no other.
#   cmake -DBUILD_DIR=... -DOUTPUT=... -P build_debian_packages.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/package_common.cmake)

file(REMOVE_RECURSE ${OUTPUT})
run(cpack -G DEB -B ${OUTPUT} --config ${BUILD_DIR}/CPackConfig.cmake)
file(GLOB built RELATIVE ${OUTPUT} ${OUTPUT}/*.deb)
set(expected)
foreach(package IN LISTS LUT_PACKAGES)
    package_file(${package} deb)
    get_filename_component(name ${deb} NAME)
    list(APPEND expected ${name})
endforeach()
list(SORT built)
list(SORT expected)
if(NOT built STREQUAL expected)
    message(FATAL_ERROR "built ${built}, expected ${expected}")
endif()
message(STATUS "built: ${built}")
