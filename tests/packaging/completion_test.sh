#!/usr/bin/env bash
# The bash completion of the console program, as installed: bash-completion finds it by the
# program's name where it is installed, and it offers exactly the commands and options that
# the program's --help lists, completes a partial command, and offers one command a run.
#   completion_test.sh COMPLETION_FILE PROGRAM
set -uo pipefail
completion_file=$1
program=$2
source "$(dirname "${BASH_SOURCE[0]}")/help_listing.sh"

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

help_text=$(env -u LD_LIBRARY_PATH "$program" --help) || { echo "FAIL: $program --help" >&2; exit 1; }
commands=$(help_commands <<<"$help_text" | sort)
options=$(help_options <<<"$help_text" | sort)
[ -n "$commands" ] || fail "no commands read from --help"
[ -n "$options" ] || fail "no options read from --help"

# What the completion offers for the words of a command line, the last one being completed,
# sorted, one a line.
offered() {
    bash --norc --noprofile -c '
        source "$1"
        shift
        function=$(complete -p hlr7300-lut-update-cli | sed -n "s/.*-F \([^ ]*\).*/\1/p")
        COMP_WORDS=(hlr7300-lut-update-cli "$@")
        COMP_CWORD=$#
        COMP_LINE="${COMP_WORDS[*]}"
        COMP_POINT=${#COMP_LINE}
        COMPREPLY=()
        "$function" hlr7300-lut-update-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}"
    ' completion "$completion_file" "$@" | sed '/^$/d' | sort
}

expect_offered() {
    local expected=$1
    shift
    local got
    got=$(offered "$@")
    if [ "$got" != "$expected" ]; then
        fail "completing '$*': offered [$(paste -sd ' ' <<<"$got")]," \
             "expected [$(paste -sd ' ' <<<"$expected")]"
    fi
}

# bash-completion loads a completion on first use from the directories below
# $XDG_DATA_DIRS; the installed one must be where it looks, named after the program.
case $completion_file in
    */bash-completion/completions/hlr7300-lut-update-cli)
        data_dir=${completion_file%/bash-completion/completions/*}
        scratch=$(mktemp -d)
        trap 'rm -rf "$scratch"' EXIT
        loaded=$(XDG_DATA_DIRS=$data_dir XDG_DATA_HOME=$scratch BASH_COMPLETION_USER_DIR=$scratch \
            bash --norc --noprofile -c '
                source /usr/share/bash-completion/bash_completion || exit 1
                __load_completion hlr7300-lut-update-cli || exit 1
                function=$(complete -p hlr7300-lut-update-cli | sed -n "s/.*-F \([^ ]*\).*/\1/p")
                shopt -s extdebug
                declare -F "$function"
            ')
        [[ $loaded == *" $completion_file" ]] ||
            fail "bash-completion does not load $completion_file by the program's name: $loaded"
        ;;
    *) fail "$completion_file is not in a bash-completion/completions directory" ;;
esac

# Every command at the start, every option for a dash, and nothing else.
expect_offered "$commands" ""
expect_offered "$options" -
expect_offered "$options" --json -

# A partial command: each command from its first two letters, with only the commands that
# share them; a prefix of no command offers nothing.
for command in $commands; do
    prefix=${command:0:2}
    expect_offered "$(grep "^$prefix" <<<"$commands")" "$prefix"
    # Options before the command do not count as one.
    expect_offered "$(grep "^$prefix" <<<"$commands")" --json "$prefix"
done
expect_offered "" zz

# One command a run: after it, options still, commands no more.
first_command=$(head -n 1 <<<"$commands")
expect_offered "" "$first_command" ""
expect_offered "$options" "$first_command" -
# After "--" a dash starts no option.
expect_offered "" -- -

# An option's value is not a command, and nothing is offered for it.
for option in $(help_options_with_value <<<"$help_text"); do
    expect_offered "" "$option" ""
    expect_offered "$commands" "$option" value ""
    # As bash splits "--option=value".
    if [[ $option == --* ]]; then
        expect_offered "" "$option" = ""
        expect_offered "$commands" "$option" = value ""
    fi
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failures" >&2
    exit 1
fi
echo "completion offers the $(wc -w <<<"$commands") commands and $(wc -w <<<"$options") options of --help"
