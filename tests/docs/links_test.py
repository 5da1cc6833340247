#!/usr/bin/env python3
"""Every relative link of the README and of the documents in docs/ leads to a file that
exists, and a link to a section (FILE#section) to a heading of that file, as a Markdown
viewer makes its anchors. The README must lead into docs/ at all, so that a newcomer finds
the documents from it.

Usage: links_test.py SOURCE_DIR
"""

import pathlib
import re
import sys

# [text](target) and [text](target "title"); images alike.
LINK = re.compile(r"\[[^\]]*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
FENCE = re.compile(r"^\s*(```|~~~)")


def prose_lines(path):
    """The lines of a Markdown file outside its code blocks."""
    inside = False
    for line in path.read_text(encoding="utf-8").splitlines():
        if FENCE.match(line):
            inside = not inside
            continue
        if not inside:
            yield line


def anchor_of(heading):
    """A heading's anchor: lower case, punctuation dropped, spaces as hyphens."""
    text = re.sub(r"`", "", heading.strip().lower())
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    return {anchor_of(line.lstrip("#")) for line in prose_lines(path) if line.startswith("#")}


def check(path, source_dir):
    """The broken links of one file, and the targets of its relative links."""
    problems, targets = [], []
    for number, line in enumerate(prose_lines(path), start=1):
        for target in LINK.findall(line):
            if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                continue
            file_part, _, section = target.partition("#")
            linked = (path.parent / file_part).resolve() if file_part else path
            where = "%s: link %s" % (path.relative_to(source_dir), target)
            if not linked.exists():
                problems.append("%s: no such file %s" % (where, linked))
                continue
            targets.append(linked)
            if section and linked.suffix == ".md" and section not in anchors(linked):
                problems.append("%s: %s has no section #%s" % (where, linked.name, section))
    return problems, targets


def main():
    source_dir = pathlib.Path(sys.argv[1]).resolve()
    readme = source_dir / "README.md"
    documents = sorted((source_dir / "docs").glob("*.md"))
    problems = []
    if not documents:
        problems.append("no documents in %s" % (source_dir / "docs"))
    readme_targets = []
    for path in [readme] + documents:
        found, targets = check(path, source_dir)
        problems += found
        if path == readme:
            readme_targets = targets
    unlinked = [d.name for d in documents if d not in readme_targets]
    if unlinked:
        problems.append("README.md leads to none of: %s" % ", ".join(unlinked))
    for problem in problems:
        print("FAIL: " + problem, file=sys.stderr)
    if problems:
        return 1
    print("the links of README.md and %d documents lead where they say" % len(documents))
    return 0


if __name__ == "__main__":
    sys.exit(main())
