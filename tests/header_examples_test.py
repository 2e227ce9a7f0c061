#!/usr/bin/env python3
"""Every usage example in the libraries' public headers compiles as written.

An example is a run of comment lines indented by three spaces or more after "//":

    // Reads the page into `body`:
    //
    //   ovra::communication::HTTPClient client(L"Tool/1.0");
    //   std::ostringstream body;
    //   ovra::HttpStatus status = client.Get(L"https://127.0.0.1:8443/list", body);

A run that is not C++ (a line format, a table, a file layout) is indented by two spaces
instead, and is not compiled. An example holds everything it uses: what a caller would supply
is declared in it (a parameter of a function it defines, a variable, a small class). Its
"#include" lines are taken to the top of the file; the rest stands in a namespace of its own,
as a function's body, or at namespace scope when its first line (its includes, aliases and
using-lines left out) begins a declaration (class, struct, template, namespace, enum,
typedef, static, extern, inline, constexpr, or a function's head ending in "{", on one line
or several). The header itself and the standard library are included.

The examples of one folder are compiled together (syntax only) with the compiler the build
uses; a failure names the header and line of the example.

Usage: header_examples_test.py <repository> <c++ compiler> [folder...]
"""
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

FOLDERS = ("base", "communication", "rpc")
EXAMPLE_LINE = re.compile(r"^\s*//   (.*)$")
DECLARATION = re.compile(
    r"^(class|struct|template|namespace|enum|typedef|static|extern|inline|constexpr)\b")
ALIAS = re.compile(r"^\s*(using\b|namespace\s+\w+\s*=)")
# A function's head: a return type, a name, its parameters, and an opening brace.
FUNCTION_HEAD = re.compile(r"^[\w:<>,\s\*&~]+?\s*[\*&]?\s*[\w:~]+\s*\(.*\)\s*(const\s*)?"
                           r"(noexcept\s*)?(override\s*)?\{")
# A statement whose head looks like a function's: "if (ready) {".
STATEMENT = re.compile(r"^(if|for|while|switch|catch|return|else)\b")
# The support headers of the libraries' own tests are no public headers.
TEST_SUPPORT = re.compile(r"(^test_|_test_support\.h$|_test\.h$)")


def public_headers(repository, folders):
    for folder in folders:
        for directory, _, names in os.walk(os.path.join(repository, folder)):
            for name in sorted(names):
                if name.endswith(".h") and not TEST_SUPPORT.search(name):
                    yield os.path.relpath(os.path.join(directory, name), repository)


def examples(repository, header):
    """(line, code lines) of each example in the header, line counted from 1."""
    with open(os.path.join(repository, header), encoding="utf-8") as f:
        lines = f.read().split("\n")
    found, current, start = [], [], 0
    for number, line in enumerate(lines, 1):
        match = EXAMPLE_LINE.match(line)
        if match:
            if not current:
                start = number
            current.append(line.split("//", 1)[1][3:])
        elif current:
            found.append((start, current))
            current = []
    if current:
        found.append((start, current))
    return found


def at_namespace_scope(code):
    """Whether the example begins with a declaration: its first statement, its includes,
    aliases and using-lines left out (they stand in either scope), up to the first brace or
    semicolon (a function's head may take several lines)."""
    lines = [line.strip() for line in code
             if line.strip() and not line.strip().startswith("#") and not ALIAS.match(line)]
    first = lines[0] if lines else ""
    head = re.split(r"(?<=[{;])", " ".join(lines), maxsplit=1)[0]
    return bool(DECLARATION.match(first)
                or (FUNCTION_HEAD.match(head) and not STATEMENT.match(first)))


def unit(headers_with_examples):
    """The text of one file that compiles the given headers' examples."""
    includes = ["#include <bits/stdc++.h>"]
    bodies = []
    for header, found in headers_with_examples:
        includes.append(f'#include "{header}"')
        for line, code in found:
            name = "example_" + re.sub(r"\W", "_", header) + f"_{line}"
            own = [text for text in code if text.strip().startswith("#include")]
            includes.extend(text.strip() for text in own)
            # An include's line stays, empty, so the lines after it keep their numbers.
            body = "\n".join("" if text in own else text for text in code)
            place = f'#line {line} "{header}"\n'
            if at_namespace_scope(code):
                bodies.append(f"namespace {name} {{\n{place}{body}\n}}\n")
            else:
                bodies.append(f"namespace {name} {{\n[[maybe_unused]] void Run() {{\n"
                              f"{place}{body}\n}}\n}}\n")
    return "\n".join(includes) + "\n\n" + "\n".join(bodies)


def compile_folder(compiler, repository, workdir, folder, headers_with_examples):
    source = os.path.join(workdir, re.sub(r"\W", "_", folder) + ".cpp")
    with open(source, "w", encoding="utf-8") as f:
        f.write(unit(headers_with_examples))
    limit = "-ferror-limit=50" if "clang" in os.path.basename(compiler) else "-fmax-errors=50"
    result = subprocess.run(
        [compiler, "-std=c++20", "-fsyntax-only", "-w", limit, "-I", repository, source],
        capture_output=True, text=True)
    return folder, result.returncode, result.stderr


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    repository, compiler = os.path.abspath(sys.argv[1]), sys.argv[2]
    folders = sys.argv[3:] or FOLDERS
    by_folder = {}
    count = 0
    for header in public_headers(repository, folders):
        found = examples(repository, header)
        if found:
            by_folder.setdefault(os.path.dirname(header), []).append((header, found))
            count += len(found)
    failed = []
    with tempfile.TemporaryDirectory(prefix="ovra-header-examples-") as workdir:
        jobs = max(1, min(4, os.cpu_count() or 1))
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            runs = [pool.submit(compile_folder, compiler, repository, workdir, folder, items)
                    for folder, items in sorted(by_folder.items())]
            for run in runs:
                folder, code, errors = run.result()
                if code != 0:
                    failed.append(folder)
                    print(f"--- the examples in {folder}/ do not compile:\n{errors}")
    print(f"{count} examples in {sum(len(v) for v in by_folder.values())} headers of "
          f"{len(by_folder)} folders; {len(failed)} folders fail")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
