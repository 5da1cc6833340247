#!/usr/bin/env bash
# The installed manual pages: man formats each without a warning, their sections come in
# the order of man-pages(7), and the console program's page has everything its --help
# lists (commands, options, exit statuses, environment) and what the help leaves out.
#   man_pages_test.sh MAN1_DIRECTORY CONSOLE_PROGRAM
set -uo pipefail
man_directory=$1
program=$2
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

check_page() {
    local page=$1 warnings text headings heading last=-1 i found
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
}

pages=("$man_directory"/*.1.gz)
[ -e "${pages[0]}" ] || fail "no pages in $man_directory"
for page in "${pages[@]}"; do
    [ -e "$page" ] && check_page "$page"
done

# The console program's page.
page=$man_directory/$(basename "$program").1.gz
help_text=$(env -u LD_LIBRARY_PATH "$program" --help) || fail "$program --help"
version_text=$(env -u LD_LIBRARY_PATH "$program" --version) || fail "$program --version"
text=$(rendered "$page")
[ -n "$text" ] || fail "$page is empty"
for heading in "EXIT STATUS" ENVIRONMENT FILES; do
    grep -qx "$heading" <<<"$text" || fail "$page has no section $heading"
done
description=$(section_text "$text" DESCRIPTION)
options=$(section_text "$text" OPTIONS)
statuses=$(section_text "$text" "EXIT STATUS")
environment=$(section_text "$text" ENVIRONMENT)
files=$(section_text "$text" FILES)

# Each listed as an entry of its own: at the start of an indented line, or in a list of
# entries there ("129, 130, 143").
listed() {
    grep -qE "^ +([^ ,]+, +)*$(sed 's/[].[^$*+?(){}|\\]/\\&/g' <<<"$1")([ ,]|$)" <<<"$2"
}
for command in $(help_commands <<<"$help_text"); do
    listed "$command" "$description" || fail "$page: command $command not in DESCRIPTION"
done
for option in $(help_options <<<"$help_text"); do
    grep -qE -- "(^|[ ,])$option([ ,=]|$)" <<<"$options" || fail "$page: option $option not in OPTIONS"
done
for status in $(help_exit_statuses <<<"$help_text"); do
    listed "$status" "$statuses" || fail "$page: exit status $status not in EXIT STATUS"
done
for variable in VELQPORT_BACKEND VELQPORT_DEVICE_DIR $(help_environment <<<"$help_text"); do
    listed "$variable" "$environment" || fail "$page: $variable not in ENVIRONMENT"
done
listed Sales.txt "$files" || fail "$page: Sales.txt not in FILES"
# The version's lines after the first describe the program; the page has its own words.
while IFS= read -r line; do
    [ -z "$line" ] && continue
    words=$(awk '{ print $1, $2, $3, $4 }' <<<"$line")
    if grep -qF "$words" <<<"$(tr -s ' \n' ' ' <<<"$environment$files")"; then
        fail "$page: the version's \"$line\" stands in ENVIRONMENT or FILES"
    fi
done < <(tail -n +2 <<<"$version_text")

if [ "$failures" -ne 0 ]; then
    echo "$failures failures" >&2
    exit 1
fi
echo "${#pages[@]} pages formatted without warnings"
