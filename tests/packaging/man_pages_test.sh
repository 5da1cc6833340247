#!/usr/bin/env bash
# The installed manual pages: man formats each without a warning, their sections come in
# the order of man-pages(7), each names the others under SEE ALSO, and the pages made from
# a program's --help (the console program's, the emulator's) have everything the help lists
# (commands, options, exit statuses, environment) and what the help leaves out.
#   man_pages_test.sh MAN1_DIRECTORY CONSOLE_PROGRAM EMULATOR_PROGRAM
set -uo pipefail
man_directory=$1
console=$2
emulator=$3
source "$(dirname "${BASH_SOURCE[0]}")/help_listing.sh"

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

check_help_page "$console" VELQPORT_BACKEND VELQPORT_DEVICE_DIR -- Sales.txt
check_help_page "$emulator" VELQPORT_DEVICE_DIR XDG_RUNTIME_DIR -- "<device root>" \
    "<device root>/hlr7300-<process id>"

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
