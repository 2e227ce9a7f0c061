#!/usr/bin/env python3
"""Checks how the four deliverables bind: run paths and needed libraries, the libraries by
their SONAMEs, which carry the libraries' major and minor version.

Usage: check_binding.py <build folder> <SONAME version, e.g. 22.7200>
"""
import subprocess
import sys

build = sys.argv[1]
base, communication, rpc = (f"libovra-{name}.so.{sys.argv[2]}"
                            for name in ("roz300", "communication300", "vuz300"))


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
     {base, communication, rpc, "libGL.so.1", "libX11.so.6", "libXrandr.so.2",
      "libwayland-client.so.0"}, set()),
    (f"lib/{base}", "$ORIGIN", set(), {communication, rpc}),
    (f"lib/{communication}", "$ORIGIN", {base}, {rpc}),
    (f"lib/{rpc}", "$ORIGIN", {base}, {communication}),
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
