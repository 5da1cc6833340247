#!/usr/bin/env bash
# The installed manual pages: man formats each without a warning, their sections come in
# the order of man-pages(7), each names the others under SEE ALSO and has EXAMPLES, the
# absolute paths of their FILES are installed where they say, the pages made from a
# program's --help (the console program's, the emulator's) have everything the help lists
# (commands, options, exit statuses, environment) and what the help leaves out, and the
# window program's page has its exit statuses and files.
#   man_pages_test.sh MAN1_DIRECTORY CONSOLE_PROGRAM EMULATOR_PROGRAM
set -uo pipefail
man_directory=$1
console=$2
emulator=$3
source "$(dirname "${BASH_SOURCE[0]}")/help_listing.sh"
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# The pages are installed in <root>/usr/share/man/man1.
install_root=$(cd "$man_directory/../../../.." && pwd)

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The sections a page may have, in their order.
section_order=("NAME" "SYNOPSIS" "CONFIGURATION" "DESCRIPTION" "OPTIONS" "EXIT STATUS"
               "RETURN VALUE" "ERRORS" "ENVIRONMENT" "FILES" "ATTRIBUTES" "VERSIONS"
               "STANDARDS" "HISTORY" "NOTES" "CAVEATS" "BUGS" "EXAMPLES" "AUTHORS"
               "REPORTING BUGS" "COPYRIGHT" "SEE ALSO")

rendered() {
    MANWIDTH=80 man -l "$1" 2>/dev/null
}

# The text of one section of a rendered page, without its heading.
section_text() {
    awk -v name="$2" '/^[A-Z][A-Z ]*$/ { inside = ($0 == name); next } inside' <<<"$1"
}

# The names of the installed pages, without their section and suffix.
page_names() {
    local page
    for page in "$man_directory"/*.1.gz; do
        [ -e "$page" ] && basename "$page" .1.gz
    done
}

check_page() {
    local page=$1 warnings text headings heading last=-1 i found named others
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page: man warns: $warnings"
    text=$(rendered "$page")
    headings=$(grep -E '^[A-Z][A-Z ]*$' <<<"$text")
    [ "$(head -n 1 <<<"$headings")" = NAME ] || fail "$page does not begin with NAME"
    while IFS= read -r heading; do
        found=-1
        for i in "${!section_order[@]}"; do
            [ "${section_order[i]}" = "$heading" ] && found=$i
        done
        if [ "$found" -lt 0 ]; then
            fail "$page: section $heading is none of man-pages(7)"
        elif [ "$found" -le "$last" ]; then
            fail "$page: section $heading out of order"
        fi
        last=$found
    done <<<"$headings"
    # Each page leads to the others that are installed with it, and to no page that is not.
    named=$(section_text "$text" "SEE ALSO" | grep -oE '[a-z0-9-]+\(1\)' | sed 's/(1)$//' | sort)
    others=$(page_names | grep -vx "$(basename "$page" .1.gz)" | sort)
    [ "$named" = "$others" ] ||
        fail "$page: SEE ALSO names $(echo $named), not the other pages $(echo $others)"
    grep -qx EXAMPLES <<<"$headings" || fail "$page has no section EXAMPLES"
    check_installed_files "$page" "$(section_text "$text" FILES)"
}

# Each file that FILES names by an absolute path of the installation (not one that the
# programs make at run time, in /var, /run or /tmp, or the owner's switch in /etc) is in
# the installed root.
check_installed_files() {
    local page=$1 files=$2 path
    while read -r path; do
        case $path in
            /var/* | /run/* | /tmp/* | /etc/*) continue ;;
        esac
        [ -e "$install_root$path" ] || fail "$page: FILES names $path, which is not installed"
    done < <(grep -oE '^ {7}/[^ ]+$' <<<"$files" | sed 's/^ *//')
}

pages=("$man_directory"/*.1.gz)
[ -e "${pages[0]}" ] || fail "no pages in $man_directory"
for page in "${pages[@]}"; do
    [ -e "$page" ] && check_page "$page"
done

# Each listed as an entry of its own: at the start of an indented line, or in a list of
# entries there ("129, 130, 143").
listed() {
    grep -qE "^ +([^ ,]+, +)*$(sed 's/[].[^$*+?(){}|\\]/\\&/g' <<<"$1")([ ,]|$)" <<<"$2"
}

# The page of a program made from its --help: its commands in DESCRIPTION, every option of
# its lists in OPTIONS, its exit statuses in EXIT STATUS, and in ENVIRONMENT the variables of
# its help and the ones given before "--"; the files given after it are entries of FILES.
#   check_help_page PROGRAM VARIABLE... -- FILE...
check_help_page() {
    local program=$1 page help_text text heading command option status variable file
    local description options statuses environment files
    shift
    local variables=() file_entries=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        variables+=("$1")
        shift
    done
    [ $# -gt 0 ] && shift
    file_entries=("$@")
    page=$man_directory/$(basename "$program").1.gz
    help_text=$(env -u LD_LIBRARY_PATH "$program" --help) || fail "$program --help"
    text=$(rendered "$page")
    [ -n "$text" ] || fail "$page is empty"
    for heading in OPTIONS "EXIT STATUS" ENVIRONMENT FILES "SEE ALSO"; do
        grep -qx "$heading" <<<"$text" || fail "$page has no section $heading"
    done
    description=$(section_text "$text" DESCRIPTION)
    options=$(section_text "$text" OPTIONS)
    statuses=$(section_text "$text" "EXIT STATUS")
    environment=$(section_text "$text" ENVIRONMENT)
    files=$(section_text "$text" FILES)
    for command in $(help_commands <<<"$help_text"); do
        listed "$command" "$description" || fail "$page: command $command not in DESCRIPTION"
    done
    for option in $(help_options <<<"$help_text"); do
        grep -qE -- "(^|[ ,])$option([ ,=]|$)" <<<"$options" ||
            fail "$page: option $option not in OPTIONS"
    done
    for status in $(help_exit_statuses <<<"$help_text"); do
        listed "$status" "$statuses" || fail "$page: exit status $status not in EXIT STATUS"
    done
    for variable in "${variables[@]}" $(help_environment <<<"$help_text"); do
        listed "$variable" "$environment" || fail "$page: $variable not in ENVIRONMENT"
    done
    for file in "${file_entries[@]}"; do
        listed "$file" "$files" || fail "$page: $file not in FILES"
    done
}

# The files every page of a program that reaches the printer names: the device library and
# the udev rule where the installation puts them, and the history.
installed_path() {
    local found
    found=$(cd "$install_root" && find . -name "$1" -not -type d | head -n 1)
    [ -n "$found" ] || fail "nothing named $1 is installed in $install_root"
    echo "${found#.}"
}
printer_files=("$(installed_path libvelqport.so)" "$(installed_path '*.rules')"
               '$XDG_STATE_HOME/hlr7300-lut-update/history.jsonl'
               '~/.local/state/hlr7300-lut-update/history.jsonl' Sales.txt)

check_help_page "$console" VELQPORT_BACKEND VELQPORT_DEVICE_DIR -- "${printer_files[@]}"
check_help_page "$emulator" VELQPORT_DEVICE_DIR XDG_RUNTIME_DIR -- "<device root>" \
    "<device root>/hlr7300-<process id>"

# The window program's page, written by hand: its statuses, among them the one of a refused
# lock as the program defines it, and the files it uses.
window_page=$man_directory/hlr7300-lut-update.1.gz
window_text=$(rendered "$window_page")
for heading in "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
    grep -qx "$heading" <<<"$window_text" || fail "$window_page has no section $heading"
done
lock_refused=$(sed -nE 's/.*kExitLockRefused = ([0-9]+);.*/\1/p' "$source_dir/app/lut_update_app.h")
[ -n "$lock_refused" ] || fail "no status of a refused lock in app/lut_update_app.h"
for status in 0 2 "$lock_refused" 74 128+n; do
    listed "$status" "$(section_text "$window_text" "EXIT STATUS")" ||
        fail "$window_page: exit status $status not in EXIT STATUS"
done
for file in "${printer_files[@]}"; do
    listed "$file" "$(section_text "$window_text" FILES)" || fail "$window_page: $file not in FILES"
done

# The console program's version's lines after the first describe the program; the page has
# its own words.
page=$man_directory/$(basename "$console").1.gz
text=$(rendered "$page")
environment_and_files=$(section_text "$text" ENVIRONMENT; section_text "$text" FILES)
version_text=$(env -u LD_LIBRARY_PATH "$console" --version) || fail "$console --version"
while IFS= read -r line; do
    [ -z "$line" ] && continue
    words=$(awk '{ print $1, $2, $3, $4 }' <<<"$line")
    if grep -qF "$words" <<<"$(tr -s ' \n' ' ' <<<"$environment_and_files")"; then
        fail "$page: the version's \"$line\" stands in ENVIRONMENT or FILES"
    fi
done < <(tail -n +2 <<<"$version_text")

if [ "$failures" -ne 0 ]; then
    echo "$failures failures" >&2
    exit 1
fi
echo "${#pages[@]} pages formatted without warnings"
