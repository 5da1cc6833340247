# Reads a program's --help and writes it again in the order help2man makes a man page of:
# the usage and every paragraph of plain text first (they become DESCRIPTION), then the lists
# under their headings in their own order ("Options:" becomes OPTIONS, "Exit status:" EXIT
# STATUS, "Environment:" ENVIRONMENT, other headings subsections). A help that groups its
# options under headings of their own ("Devices:", "Faults:") has OPTIONS begin with the
# first such group, unless an "Options:" list came before it.
#
#   awk -f man_page_help.awk INCLUDE_FILE - < help
#
# INCLUDE_FILE is help2man's include file of the page: the variables its ENVIRONMENT section
# describes (".TP" then ".B NAME") are left out of the help's own list, so that the page has
# each once.
#
# help2man takes a list entry's text as going on only on lines indented exactly as far as
# its first line's text, or, for a name too long to have its text beside it, on the lines
# after it when they start at column 20 or beyond. Entries are indented so.

function indent_of(line) {
    match(line, /^ */)
    return RLENGTH
}

# The column where an entry's text starts beside its name ("  -q, --quiet  say..."), or -1.
function text_column(line,    indent, rest) {
    indent = indent_of(line)
    rest = substr(line, indent + 1)
    if (!match(rest, /[^ ]  +[^ ]/)) {
        return -1
    }
    return indent + RSTART + RLENGTH - 2
}

function described_by_include(line,    name_part, count, names, i) {
    name_part = substr(line, indent_of(line) + 1)
    if (match(name_part, /  /)) {
        name_part = substr(name_part, 1, RSTART - 1)
    }
    count = split(name_part, names, /, */)
    for (i = 1; i <= count; ++i) {
        if (!(names[i] in described)) {
            return 0
        }
    }
    return count > 0
}

function flush_paragraph() {
    if (lines == "") {
        return
    }
    if (lines ~ /^[^ \n][^\n]*:\n /) {
        lists[++list_count] = lines
    } else {
        texts[++text_count] = lines
    }
    lines = ""
}

# Whether a list holds an option ("  --name N  text", "  -q, --quiet  text").
function lists_options(block,    count, parts, i, indent) {
    count = split(block, parts, "\n")
    for (i = 2; i <= count; ++i) {
        indent = indent_of(parts[i])
        if (indent >= 1 && indent <= 10 && substr(parts[i], indent + 1) ~ /^[-+][^ ]/) {
            return 1
        }
    }
    return 0
}

function write_list(block,    count, parts, i, line, entry_indent, column, dropping, out,
                    entries, environment) {
    count = split(block, parts, "\n")
    if (parts[count] == "") {
        --count
    }
    environment = parts[1] == "Environment:"
    out = parts[1] == "Exit status:" ? "*Exit status*" : parts[1]
    out = out "\n"
    if (parts[1] == "Options:") {
        options_opened = 1
    } else if (!options_opened && lists_options(block)) {
        out = "Options:\n" out
        options_opened = 1
    }
    entries = 0
    entry_indent = -1
    for (i = 2; i <= count; ++i) {
        line = parts[i]
        # An option starts an entry of its own however far in it is (as help2man sees it).
        if (entry_indent >= 0 && indent_of(line) > entry_indent &&
            !(indent_of(line) <= 10 && line ~ /^ *[-+][^ ]/)) {
            if (!dropping) {
                sub(/^ +/, "", line)
                out = out sprintf("%" column "s%s", "", line) "\n"
            }
            continue
        }
        entry_indent = indent_of(line)
        column = text_column(line)
        if (column < 0) {
            column = 24
        }
        dropping = environment && described_by_include(line)
        if (!dropping) {
            out = out line "\n"
            ++entries
        }
    }
    if (entries > 0) {
        printf "%s\n", out
    }
}

FILENAME == ARGV[1] {
    if ($0 ~ /^\[/) {
        in_environment = $0 ~ /^\[[<=>]? *ENVIRONMENT *\]/
    } else if (in_environment && previous == ".TP" && $1 == ".B" && NF == 2) {
        described[$2] = 1
    }
    previous = $0
    next
}

/^$/ {
    flush_paragraph()
    next
}

{
    lines = lines $0 "\n"
}

END {
    flush_paragraph()
    for (i = 1; i <= text_count; ++i) {
        printf "%s\n", texts[i]
    }
    for (i = 1; i <= list_count; ++i) {
        write_list(lists[i])
    }
}
