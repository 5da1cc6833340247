# What a program's --help lists, read from the help on standard input, one item a line. For
# the tests of the man pages and of the console program's completion, which must offer all
# of it.
# shellcheck shell=bash

# The lines of the list under "HEADING:", up to the blank line that ends it.
help_list() {
    awk -v heading="$1:" '$0 == heading { inside = 1; next } inside && /^$/ { exit } inside'
}

# The lines of every list: "Options:" and the groups of options under headings of their own
# ("Devices:", "Faults:"), with the others, whose entries are no options.
help_every_list() {
    awk '/^$/ { inside = 0; next } /^[^ ].*:$/ { inside = 1; next } inside'
}

# The names of a list's entries (the part before the text), from lines indented by at most
# max_indent; continuation lines are further in.
help_entry_names() {
    awk -v max_indent="$1" '
        {
            indent = match($0, /[^ ]/) - 1
            if (indent < 1 || indent > max_indent) next
            name = substr($0, indent + 1)
            if (match(name, /  /)) name = substr(name, 1, RSTART - 1)
            print name
        }'
}

help_commands() {
    help_list Commands | help_entry_names 4 | awk '{ print $1 }'
}

# Each option's names (-h and --help of "-h, --help"), without their values.
help_options() {
    help_every_list | help_entry_names 10 | awk '
        /^-/ {
            count = split($0, names, /, */)
            for (i = 1; i <= count; ++i) {
                option = names[i]
                sub(/[ =[].*/, "", option)
                print option
            }
        }'
}

# The options that take a value ("-d, --device ID", "--device=ID"): each of their names.
help_options_with_value() {
    help_every_list | help_entry_names 10 | awk '
        /^-/ {
            count = split($0, names, /, */)
            if (names[count] !~ /[ =]/) next
            for (i = 1; i <= count; ++i) {
                option = names[i]
                sub(/[ =[].*/, "", option)
                print option
            }
        }'
}

help_exit_statuses() {
    help_list "Exit status" | help_entry_names 4 | awk '
        /^[0-9]/ { count = split($0, codes, /, */); for (i = 1; i <= count; ++i) print codes[i] }'
}

help_environment() {
    help_list Environment | help_entry_names 4 | awk '
        { count = split($0, names, /, */); for (i = 1; i <= count; ++i) print names[i] }'
}
