# The home and the runtime directory that the whole suite runs with (HOME_DIRECTORY,
# RUNTIME_DIRECTORY), and a look at the runtime directories of whoever runs it, noted in
# SNAPSHOT: STEP=prepare makes both anew and empty and notes what the runtime directory the
# suite was started with ($XDG_RUNTIME_DIR, and /run/user/<uid>) holds; STEP=check fails,
# naming each entry, when any test has left something in the suite's home, or has added to or
# changed what the runtime directories of whoever runs the suite hold.
#
# TEST_DIRECTORIES names the two places (separated by "|") below which each test has
# directories of its own, its TMPDIR and its HLR7300_RUN_USER_BASE, both in SCRATCH, a place
# in the temporary directory of whoever runs the suite: prepare makes SCRATCH anew, private
# (and refuses one that is not this user's own directory), and the two places in it,
# with the directories of the plain tests that PLAIN_TESTS lists (the GoogleTest programs make
# their own); check fails, naming each, when a test left anything in them but the empty
# directories it was given and, in a base of runtime directories, the user's own, and then
# removes SCRATCH.
#
# Of those runtime directories only the entries at the top are noted, with the time each
# regular file was last changed: the programs of a desktop keep mounts and sockets below them,
# and what the tests' programs put there (a lock, a device directory) goes at the top.

cmake_minimum_required(VERSION 3.25)

# The entries at the top of each of the directories, one line each: "path" for one that is
# not a regular file, "path <time>" for a regular file.
function(runtime_entries directories result)
    set(lines)
    foreach(directory IN LISTS directories)
        file(GLOB entries LIST_DIRECTORIES true ${directory}/* ${directory}/.*)
        list(SORT entries)
        foreach(entry IN LISTS entries)
            if(IS_SYMLINK ${entry} OR IS_DIRECTORY ${entry} OR NOT EXISTS ${entry})
                list(APPEND lines "${entry}")
            else()
                file(TIMESTAMP ${entry} changed "%s" UTC)
                list(APPEND lines "${entry} ${changed}")
            endif()
        endforeach()
    endforeach()
    set(${result} "${lines}" PARENT_SCOPE)
endfunction()

# What the tests left below their own directories: every file, and every directory deeper
# than those they were given (a test's directory, and in the run-user base the user's).
function(left_in_test_directories result)
    string(REPLACE "|" ";" bases "${TEST_DIRECTORIES}")
    list(GET bases 0 temporary)
    set(left)
    foreach(base IN LISTS bases)
        file(GLOB_RECURSE entries LIST_DIRECTORIES true ${base}/*)
        foreach(entry IN LISTS entries)
            file(RELATIVE_PATH relative ${base} ${entry})
            string(REGEX MATCHALL "/" separators "${relative}")
            list(LENGTH separators depth)
            # depth counts the separators: 0 is a test's own directory, 1 the user's below it.
            set(given 1)
            if(base STREQUAL temporary)
                set(given 0)
            endif()
            if(IS_SYMLINK ${entry} OR NOT IS_DIRECTORY ${entry} OR depth GREATER given)
                list(APPEND left ${entry})
            endif()
        endforeach()
    endforeach()
    set(${result} "${left}" PARENT_SCOPE)
endfunction()

# SCRATCH anew: a place in a directory that others may write, so one that is there already
# is emptied only when it is this user's own directory, and a new one is made by mkdir,
# which does not follow or reuse what another user put there in the meantime.
function(make_scratch)
    execute_process(COMMAND id -u OUTPUT_VARIABLE user OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(EXISTS ${SCRATCH} OR IS_SYMLINK ${SCRATCH})
        execute_process(COMMAND stat -c "%F %u" ${SCRATCH} OUTPUT_VARIABLE found
                        OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(IS_SYMLINK ${SCRATCH} OR NOT found STREQUAL "directory ${user}")
            message(FATAL_ERROR "${SCRATCH} is not a directory of this user's (${found}): "
                                "remove it, or set TMPDIR elsewhere and configure again")
        endif()
        file(REMOVE_RECURSE ${SCRATCH})
    endif()
    execute_process(COMMAND mkdir -m 700 ${SCRATCH} RESULT_VARIABLE made ERROR_VARIABLE why)
    if(NOT made EQUAL 0)
        message(FATAL_ERROR "cannot make ${SCRATCH}: ${why}")
    endif()
endfunction()

if(STEP STREQUAL "prepare")
    make_scratch()
    string(REPLACE "|" ";" bases "${TEST_DIRECTORIES}")
    foreach(directory ${HOME_DIRECTORY} ${RUNTIME_DIRECTORY} ${bases})
        file(REMOVE_RECURSE ${directory})
        file(MAKE_DIRECTORY ${directory})
        file(CHMOD ${directory} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    endforeach()
    execute_process(COMMAND id -u OUTPUT_VARIABLE user OUTPUT_STRIP_TRAILING_WHITESPACE)
    file(STRINGS ${PLAIN_TESTS} plainTests)
    foreach(test IN LISTS plainTests)
        list(GET bases 0 temporary)
        list(GET bases 1 runUser)
        foreach(directory ${temporary}/${test} ${runUser}/${test} ${runUser}/${test}/${user})
            file(MAKE_DIRECTORY ${directory})
            file(CHMOD ${directory} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
        endforeach()
    endforeach()
    execute_process(COMMAND id -u OUTPUT_VARIABLE user OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(watched)
    foreach(directory "$ENV{XDG_RUNTIME_DIR}" "/run/user/${user}")
        if(IS_ABSOLUTE "${directory}" AND IS_DIRECTORY "${directory}")
            file(REAL_PATH ${directory} directory)
            list(APPEND watched ${directory})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES watched)
    runtime_entries("${watched}" entries)
    list(JOIN watched "\n" watchedLines)
    list(JOIN entries "\n" entryLines)
    file(WRITE ${SNAPSHOT} "${watchedLines}\n--\n${entryLines}\n")
elseif(STEP STREQUAL "check")
    set(failures)
    file(GLOB_RECURSE left RELATIVE ${HOME_DIRECTORY} LIST_DIRECTORIES true ${HOME_DIRECTORY}/*)
    if(left)
        list(JOIN left "\n  " names)
        string(APPEND failures "The tests wrote into the home directory:\n  ${names}\n")
    endif()
    left_in_test_directories(leftInTests)
    if(leftInTests)
        list(JOIN leftInTests "\n  " names)
        string(APPEND failures "The tests left behind in their own directories:\n  ${names}\n")
    endif()
    file(REMOVE_RECURSE ${SCRATCH})
    if(NOT EXISTS ${SNAPSHOT})
        message(FATAL_ERROR "${SNAPSHOT} is missing: the suite's preparation did not run")
    endif()
    file(STRINGS ${SNAPSHOT} snapshot)
    set(watched)
    set(before)
    set(part watched)
    foreach(line IN LISTS snapshot)
        if(line STREQUAL "--")
            set(part before)
        elseif(NOT line STREQUAL "")
            list(APPEND ${part} "${line}")
        endif()
    endforeach()
    runtime_entries("${watched}" after)
    set(added ${after})
    if(before)
        list(REMOVE_ITEM added ${before})
    endif()
    if(added)
        list(JOIN added "\n  " names)
        list(JOIN watched ", " directories)
        string(APPEND failures
               "The tests wrote into the runtime directory of whoever runs them "
               "(${directories}):\n  ${names}\n")
    endif()
    if(failures)
        message(FATAL_ERROR "${failures}")
    endif()
else()
    message(FATAL_ERROR "STEP must be prepare or check, not '${STEP}'")
endif()
