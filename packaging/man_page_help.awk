# Reads the console program's --help and writes it again in the order help2man makes a man
# page of: the usage and every paragraph of plain text first (they become DESCRIPTION), then
# the lists under their headings in their own order ("Options:" becomes OPTIONS, "Exit
# status:" EXIT STATUS, "Environment:" ENVIRONMENT, other headings subsections).
#
# In a list, an entry whose name is too long to have its text beside it has the text on the
# following lines, indented a little further; help2man takes such text for an entry of its
# own unless it starts at column 20 or beyond, so it is moved there.

function indent_of(line) {
    match(line, /^ */)
    return RLENGTH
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

function write_list(block,    count, parts, i, tag_indent, line) {
    count = split(block, parts, "\n")
    if (parts[1] == "Exit status:") {
        parts[1] = "*Exit status*"
    }
    tag_indent = -1
    for (i = 1; i <= count; ++i) {
        line = parts[i]
        if (line == "" && i == count) {
            break
        }
        if (tag_indent >= 0 && indent_of(line) > tag_indent) {
            sub(/^ +/, "", line)
            line = sprintf("%24s%s", "", line)
        } else {
            tag_indent = -1
            # An indented name alone on its line, the next line further in: its text.
            if (i > 1 && i < count && line ~ /^ +[^ ]/ && line !~ /[^ ]  +[^ ]/ &&
                indent_of(parts[i + 1]) > indent_of(line)) {
                tag_indent = indent_of(line)
            }
        }
        print line
    }
    print ""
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
