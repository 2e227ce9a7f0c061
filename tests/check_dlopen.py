#!/usr/bin/env python3
"""Loads each of the three libraries with dlopen in a fresh process, its dependencies first.

A library whose thread-local variables use the initial-exec model takes room from the small
static TLS block that glibc keeps for libraries loaded later; past that room dlopen fails with
"cannot allocate memory in static TLS block". Each set is loaded through ctypes, as a
program written in another language would load it.
"""
import subprocess
import sys

build = sys.argv[1]
base = "libovra-roz300.so"
communication = "libovra-communication300.so"
rpc = "libovra-vuz300.so"

sets = [
    [base],
    [base, communication],
    [base, rpc],
    [base, communication, rpc],
]

LOADER = """
import ctypes, sys
for path in sys.argv[1:]:
    ctypes.CDLL(path, mode=ctypes.RTLD_GLOBAL)
"""

failures = 0
for libraries in sets:
    paths = [f"{build}/lib/{name}" for name in libraries]
    run = subprocess.run([sys.executable, "-c", LOADER] + paths, capture_output=True, text=True,
                         timeout=300)
    if run.returncode != 0:
        print(f"loading {' then '.join(libraries)} failed:\n{run.stderr.strip()}")
        failures += 1
sys.exit(1 if failures else 0)
