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
uses; a failure names the header and line of the example. An example that drops a result the
header marks [[nodiscard]] fails too.

An example that defines main is a whole program. Given a build folder (--run), each such
program is also compiled on its own, as a file that includes its header and then holds the
example as written, linked against that build's libraries and run in a folder of its own
(its application-data folder too, OVRA_DATADIR): it must end with 0, with no uncaught
exception, and do what the table EFFECTS below says it does. A program example needs nothing
outside the machine.

Usage: header_examples_test.py <repository> <c++ compiler> [--run <build folder>] [folder...]
"""
import concurrent.futures
import glob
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
# An example that is a whole program.
MAIN = re.compile(r"^\s*int\s+main\s*\(", re.MULTILINE)
# What a program example says it does, by its header: ("output", pattern) its standard output
# matches the pattern; ("events", pattern) a line of its events log files does.
EFFECTS = {
    "base/log/log_record.h": ("events", r"\tINFO\tcopied 3 of 10$"),
    "base/process/process.h": ("output", r"^\d+ packages\n$"),
}
LIBRARIES = ["-lovra-vuz300", "-lovra-communication300", "-lovra-roz300", "-lboost_filesystem",
             "-lboost_iostreams", "-pthread"]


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
    clang = "clang" in os.path.basename(compiler)
    limit = "-ferror-limit=50" if clang else "-fmax-errors=50"
    # A result the header marks [[nodiscard]] that an example drops is a fault of the example;
    # other warnings are not looked at (GCC's -w would silence the error as well).
    warnings = ["-Wno-everything" if clang else "-Wno-all", "-Werror=unused-result"]
    result = subprocess.run(
        [compiler, "-std=c++20", "-fsyntax-only", *warnings, limit, "-I", repository, source],
        capture_output=True, text=True)
    return folder, result.returncode, result.stderr


def events_lines(data):
    lines = []
    for path in glob.glob(os.path.join(data, "logs", "*", "*_events*.log")):
        with open(path, encoding="utf-8", errors="replace") as f:
            lines.extend(f.read().splitlines())
    return lines


def run_program(compiler, repository, build, workdir, header, line, code):
    """Builds and runs one program example; the text of what went wrong, or None."""
    name = re.sub(r"\W", "_", header) + f"_{line}"
    folder = os.path.join(workdir, name)
    os.mkdir(folder)
    source = os.path.join(folder, "example.cpp")
    with open(source, "w", encoding="utf-8") as f:
        f.write(f'#include "{header}"\n#line {line} "{header}"\n' + "\n".join(code) + "\n")
    program = os.path.join(folder, "example")
    libraries = os.path.join(build, "lib")
    built = subprocess.run(
        [compiler, "-std=c++20", "-O0", "-w", "-I", repository, source, "-o", program,
         "-L", libraries, "-Wl,-rpath," + libraries] + LIBRARIES,
        capture_output=True, text=True)
    if built.returncode != 0:
        return f"the program of {header}:{line} does not build:\n{built.stderr}"
    data = os.path.join(folder, "data")
    os.mkdir(data)
    env = {k: v for k, v in os.environ.items() if k != "LD_LIBRARY_PATH"}
    env["OVRA_DATADIR"] = data
    try:
        run = subprocess.run([program], cwd=data, env=env, stdin=subprocess.DEVNULL,
                             capture_output=True, text=True, timeout=120)
    except subprocess.TimeoutExpired:
        return f"the program of {header}:{line} did not end within 120 s"
    said = f"exit {run.returncode}\nstdout:\n{run.stdout}\nstderr:\n{run.stderr}"
    if run.returncode != 0 or "terminate called" in run.stderr:
        return f"the program of {header}:{line} failed: {said}"
    effect = EFFECTS.get(header)
    if effect:
        where, pattern = effect
        if where == "output":
            done = re.search(pattern, run.stdout) is not None
        else:
            done = any(re.search(pattern, text) for text in events_lines(data))
        if not done:
            return f"the program of {header}:{line} did not do what it says ({where} " \
                   f"matching {pattern!r}): {said}"
    return None


def main():
    arguments = sys.argv[1:]
    build = None
    if "--run" in arguments:
        at = arguments.index("--run")
        build = os.path.abspath(arguments[at + 1])
        del arguments[at:at + 2]
    if len(arguments) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    repository, compiler = os.path.abspath(arguments[0]), arguments[1]
    folders = arguments[2:] or FOLDERS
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
            programs = [(header, line, code) for items in by_folder.values()
                        for header, found in items for line, code in found
                        if MAIN.search("\n".join(code))]
            ran = [pool.submit(run_program, compiler, repository, build, workdir, *program)
                   for program in programs] if build else []
            for run in runs:
                folder, code, errors = run.result()
                if code != 0:
                    failed.append(folder)
                    print(f"--- the examples in {folder}/ do not compile:\n{errors}")
            failed_programs = [problem for problem in (run.result() for run in ran) if problem]
            for problem in failed_programs:
                print(f"--- {problem}")
    print(f"{count} examples in {sum(len(v) for v in by_folder.values())} headers of "
          f"{len(by_folder)} folders; {len(failed)} folders fail; {len(ran)} of "
          f"{len(programs)} programs run, {len(failed_programs)} fail")
    looked = [header for header in EFFECTS
              if any(header.startswith(folder.rstrip("/") + "/") for folder in folders)]
    missing = sorted(set(looked) - {header for header, _, _ in programs})
    if missing:
        print(f"--- no program example in {', '.join(missing)}, though EFFECTS names it")
    return 1 if failed or failed_programs or missing else 0


if __name__ == "__main__":
    sys.exit(main())
