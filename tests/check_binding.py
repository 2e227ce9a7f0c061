#!/usr/bin/env python3
"""Checks how the four deliverables bind: run paths and needed libraries."""
import subprocess
import sys

build = sys.argv[1]


def dynamic(path):
    out = subprocess.run(["readelf", "-d", path], check=True, capture_output=True, text=True).stdout
    needed, runpath = set(), None
    for line in out.splitlines():
        if "(NEEDED)" in line:
            needed.add(line.split("[", 1)[1].rstrip("]"))
        if "(RUNPATH)" in line or "(RPATH)" in line:
            runpath = line.split("[", 1)[1].rstrip("]")
    return needed, runpath


cases = [
    # file, run path, must need, must not need
    ("bin/KvetAdminInstaller_linux", "$ORIGIN/../lib",
     {"libovra-roz300.so", "libovra-communication300.so", "libovra-vuz300.so", "libGL.so.1",
      "libX11.so.6", "libXrandr.so.2", "libwayland-client.so.0"}, set()),
    ("lib/libovra-roz300.so", "$ORIGIN", set(),
     {"libovra-communication300.so", "libovra-vuz300.so"}),
    ("lib/libovra-communication300.so", "$ORIGIN", {"libovra-roz300.so"}, {"libovra-vuz300.so"}),
    ("lib/libovra-vuz300.so", "$ORIGIN", {"libovra-roz300.so"}, {"libovra-communication300.so"}),
]

failures = 0
for name, want_path, must, must_not in cases:
    needed, runpath = dynamic(f"{build}/{name}")
    if runpath != want_path:
        print(f"{name}: run path {runpath!r}, expected {want_path!r}")
        failures += 1
    for lib in sorted(must - needed):
        print(f"{name}: does not need {lib}")
        failures += 1
    for lib in sorted(must_not & needed):
        print(f"{name}: must not need {lib}")
        failures += 1
sys.exit(1 if failures else 0)
