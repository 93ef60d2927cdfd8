"""The man page's OPTIONS section and the README's table of the tool's options against the tool's
own options (its --help, which the engine's option table writes): every option the tool takes is
described in both, with its letter, and neither names an option the tool does not take.

Usage: option_docs_test.py BMPDITHER SOURCE_DIR"""
import re
import subprocess
import sys

LONG = re.compile(r"--([a-z][a-z0-9]*(?:-[a-z0-9]+)*)")
PAIR = re.compile(r"(?<![\w-])-([a-zA-Z]), --([a-z][a-z0-9-]*)")


def tool_options(tool):
    """{long name: its letter or None} of --help's option lines."""
    helped = subprocess.run([tool, "--help"], capture_output=True, text=True, check=True).stdout
    out = {}
    for line in helped.splitlines():
        m = re.match(r"  (?:-([a-zA-Z]), |    )--([a-z][a-z0-9-]*)", line)
        if m:
            out[m.group(2)] = m.group(1)
    return out


def man_section(path):
    text = open(path, encoding="utf-8").read()
    start, end = text.index("\n.SH OPTIONS"), text.index("\n.SH SERVE")
    # groff's escapes out: \- is a hyphen, \fB and friends change fonts, quotes join .BR parts
    section = re.sub(r"\\f[BIRP]", "", text[start:end].replace("\\-", "-"))
    return re.sub(r'\s*"\s*,\s*"\s*', ", ", section).replace('"', "")


def readme_table(path):
    lines = open(path, encoding="utf-8").read().splitlines()
    first = next(i for i, l in enumerate(lines) if l.startswith("| `-o, --output-dir"))
    rows = []
    for line in lines[first:]:
        if not line.startswith("|"):
            break
        rows.append(line.split(" | ")[0].replace("`", ""))  # the first column: the options
    return "\n".join(rows)


def check(text, where, options, failures):
    named = set(LONG.findall(text))
    for name, letter in options.items():
        if name not in named:
            failures.append(f"{where}: --{name} is not described")
        elif letter and (letter, name) not in set(PAIR.findall(text)):
            failures.append(f"{where}: --{name} is not shown with its letter -{letter}")
    for name in sorted(named - set(options)):
        # getopt takes a long option's unambiguous abbreviation (the man page shows one)
        if len([o for o in options if o.startswith(name)]) != 1:
            failures.append(f"{where}: --{name} is not an option of the tool")


def main():
    tool, source = sys.argv[1], sys.argv[2]
    options = tool_options(tool)
    assert len(options) > 30 and options.get("method") == "m", options
    failures = []
    # the man page's OPTIONS section describes each in prose too, naming others (--list-devices
    # from --device's): all must be the tool's
    check(man_section(f"{source}/docs/bmpdither.1"), "docs/bmpdither.1", options, failures)
    check(readme_table(f"{source}/README.md"), "README.md", options, failures)
    for f in failures:
        print("FAIL:", f)
    print(f"{len(options)} options, {len(failures)} failures")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
