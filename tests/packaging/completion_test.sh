#!/usr/bin/env bash
# The bash completion of the console program, as installed: bash-completion finds it by the
# program's name where it is installed, and it offers exactly the commands and options that
# the program's --help lists, each command only its own options, completes a partial
# command, offers one command a run, and for --device the identifiers that list shows of
# emulated printers (quietly none when list fails).
#   completion_test.sh COMPLETION_FILE PROGRAM EMULATOR
set -uo pipefail
completion_file=$1
program=$2
emulator=$3
source "$(dirname "${BASH_SOURCE[0]}")/help_listing.sh"

# Everything of the test in one place of its own, also the directory that file names are
# completed in.
scratch=$(mktemp -d)
emulator_pid=""
cleanup() {
    [ -z "$emulator_pid" ] || { kill -TERM "$emulator_pid"; wait "$emulator_pid"; }
    rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -m 0700 "$scratch/cwd" "$scratch/devices" "$scratch/state" "$scratch/run"
cd "$scratch/cwd" || exit 1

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
    env -u LD_LIBRARY_PATH PATH="$(dirname "$program"):$PATH" bash --norc --noprofile -c '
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

# One command a run: after it, its own options, commands no more. Each command's options
# are some of those --help lists.
common="-q --quiet -v --verbose -h --help --version"
declare -A own_options=(
    [update]="--json --device --all --jobs $common"
    [check]="--json --device --all --jobs $common"
    [list]="--json $common"
    [history]="--json --device --history-file $common"
    [metrics]="--output --history-file $common"
)
for command in $commands; do
    [ -n "${own_options[$command]-}" ] || fail "the test knows no options of $command"
    expected=$(tr ' ' '\n' <<<"${own_options[$command]}" | sort)
    [ -z "$(comm -23 <(echo "$expected") <(echo "$options"))" ] ||
        fail "$command: options that --help does not list: $expected"
    expect_offered "" "$command" ""
    expect_offered "$expected" "$command" -
    expect_offered "$expected" -q "$command" --json -
done
expect_offered "--json" list --j
expect_offered "" list --a
# After "--" a dash starts no option.
expect_offered "" -- -

# An option's value is not a command; with no printer and no file there is nothing to offer
# for it.
for option in $(help_options_with_value <<<"$help_text"); do
    expect_offered "" "$option" ""
    expect_offered "$commands" "$option" value ""
    # As bash splits "--option=value".
    if [[ $option == --* ]]; then
        expect_offered "" "$option" = ""
        expect_offered "$commands" "$option" = value ""
    fi
done

# --output: file names.
touch "$scratch/cwd/metrics.prom"
expect_offered "metrics.prom" metrics --output m
expect_offered "metrics.prom" metrics --output = m

# --device: the identifiers of the printers attached, as list shows them, also after "=" and
# after the part before a ':' (which bash splits off as words of their own).
VELQPORT_DEVICE_DIR=$scratch/devices VELQPORT_BACKEND=virtual \
    env -u LD_LIBRARY_PATH "$emulator" --devices 2 --name kiosk >"$scratch/emulator.log" 2>&1 &
emulator_pid=$!
for _ in $(seq 200); do
    [ "$(grep -c ': attached ' "$scratch/emulator.log")" -lt 2 ] || break
    sleep 0.1
done
[ "$(grep -c ': attached ' "$scratch/emulator.log")" -eq 2 ] ||
    fail "the emulator did not attach: $(cat "$scratch/emulator.log")"
export VELQPORT_DEVICE_DIR=$scratch/devices VELQPORT_BACKEND=virtual
export XDG_STATE_HOME=$scratch/state XDG_RUNTIME_DIR=$scratch/run
both=$'virtual:kiosk-00\nvirtual:kiosk-01'
expect_offered "$both" update --device ""
expect_offered "$both" check --device = ""
expect_offered $'kiosk-00\nkiosk-01' update --device virtual : kiosk
expect_offered "kiosk-01" --device virtual : kiosk-01
expect_offered "update" --device virtual : kiosk-00 up
# When list fails, nothing, and not a word on the terminal.
errors=$(VELQPORT_BACKEND=nonsense offered update --device "" 2>&1)
[ -z "$errors" ] || fail "completing --device with a failing list says: $errors"

if [ "$failures" -ne 0 ]; then
    echo "$failures failures" >&2
    exit 1
fi
echo "completion offers the $(wc -w <<<"$commands") commands and $(wc -w <<<"$options") options of --help"
