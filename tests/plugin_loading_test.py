#!/usr/bin/env python3
"""What the libraries' guide (docs/libraries.md) says a program loading the libraries with dlopen
meets, against this build's base library: a plugin linking it stays loaded after dlclose unless
the host loaded the base library first or the plugin exports only its entry point (the guide's
version script); in a host whose earlier library used up glibc's static TLS reserve, dlopen of
the base library fails, and the guide's tunable gives the room.

Usage: plugin_loading_test.py <repository> <build folder> <c++ compiler>
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = None
BUILD = None
COMPILER = None
GUIDE = os.path.join("docs", "libraries.md")
SECTION = "## Loading the libraries with dlopen"

# A plugin with state of its own, using the base library's text types.
PLUGIN = r"""
#include "base/log/log_file_location.h"
static int calls = 0;
extern "C" int PluginEntry() {
    ovra::logging::LogDirectory();
    return ++calls;
}
"""
# Loads the libraries before the plugin (RTLD_GLOBAL), then the plugin twice, each time
# calling its entry and closing it: prints the two counts ("1 1": unloaded in between).
HOST = r"""
#include <dlfcn.h>
#include <cstdio>
int main(int argc, char** argv) {
    for (int i = 2; i < argc; ++i) {
        if (!dlopen(argv[i], RTLD_NOW | RTLD_GLOBAL)) {
            std::printf("%s\n", dlerror());
            return 1;
        }
    }
    if (argv[1][0] == '\0') return 0;
    for (int round = 0; round < 2; ++round) {
        void* plugin = dlopen(argv[1], RTLD_NOW);
        if (!plugin) {
            std::printf("%s\n", dlerror());
            return 1;
        }
        auto entry = reinterpret_cast<int (*)()>(dlsym(plugin, "PluginEntry"));
        std::printf(round == 0 ? "%d" : " %d\n", entry());
        dlclose(plugin);
    }
    return 0;
}
"""
# A library that takes most of the static TLS reserve, as another initial-exec user would.
HOG = r"""
__attribute__((tls_model("initial-exec"))) thread_local char hog[1400];
extern "C" char* Hog() { return hog; }
"""


def guide_section():
    with open(os.path.join(SOURCE, GUIDE), encoding="utf-8") as f:
        text = f.read()
    start = text.index(SECTION)
    end = text.find("\n## ", start + len(SECTION))
    return text[start:end if end >= 0 else len(text)]


class PluginLoadingTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        section = guide_section()
        cls.version_script = re.search(r"`(\{ global: PluginEntry; local: \*; \};)`",
                                       section).group(1)
        cls.tunable = re.search(r"`GLIBC_TUNABLES=(glibc\.rtld\.optional_static_tls=\d+)`",
                                section).group(1)
        cls.folder = tempfile.mkdtemp(prefix=f"ovra-plugin-loading-{os.getpid()}-")
        cls.lib = os.path.join(BUILD, "lib")
        cls.base = os.path.join(cls.lib, "libovra-roz300.so")
        for name, text in (("plugin.cpp", PLUGIN), ("host.cpp", HOST), ("hog.cpp", HOG),
                           ("plugin.map", cls.version_script + "\n")):
            with open(os.path.join(cls.folder, name), "w", encoding="utf-8") as f:
                f.write(text)
        link = ["-L", cls.lib, "-Wl,-rpath," + cls.lib, "-lovra-roz300", "-pthread"]
        cls.compile(["-shared", "-fPIC", "-I", SOURCE, "plugin.cpp", "-o", "libplugin.so"] + link)
        cls.compile(["-shared", "-fPIC", "-I", SOURCE, "plugin.cpp", "-o", "libentry_only.so",
                     "-Wl,--version-script=plugin.map"] + link)
        cls.compile(["-shared", "-fPIC", "hog.cpp", "-o", "libhog.so"])
        cls.compile(["host.cpp", "-o", "host", "-ldl"])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    @classmethod
    def compile(cls, arguments):
        done = subprocess.run([COMPILER, "-std=c++20", "-w"] + arguments, cwd=cls.folder,
                              capture_output=True, text=True, timeout=300)
        assert done.returncode == 0, done.stderr

    def host(self, plugin, *first, tunables=None, bindings=False):
        env = {k: v for k, v in os.environ.items()
               if k not in ("LD_LIBRARY_PATH", "LD_PRELOAD", "GLIBC_TUNABLES", "LD_DEBUG")}
        if tunables:
            env["GLIBC_TUNABLES"] = tunables
        if bindings:
            env["LD_DEBUG"] = "bindings"  # on standard error
        path = lambda name: os.path.join(self.folder, name) if name else ""
        return subprocess.run([path("host"), path(plugin)] + list(first), cwd=self.folder,
                              env=env, capture_output=True, text=True, timeout=120)

    def test_dlclose_unloads_a_plugin_only_as_the_guide_says(self):
        # (case, plugin, libraries the host loads first, whether the base library may bind to
        # the plugin); a plugin the base library bound to stays loaded ("1 2"), no other.
        cases = [
            ("a plugin alone", "libplugin.so", [], True),
            ("the host loaded the base library first", "libplugin.so", [self.base], False),
            ("the plugin exports its entry only", "libentry_only.so", [], False),
        ]
        # The base library by its SONAME, or by the path the host loaded it from.
        binding = re.compile(r"binding file \S*libovra-roz300\.so(\.[\d.]+)? \[\d+\] to "
                             r"\S*/lib\w+\.so \[\d+\]")
        for name, plugin, first, may_bind in cases:
            with self.subTest(name):
                run = self.host(plugin, *first, bindings=True)
                bound = [line for line in run.stderr.splitlines()
                         if binding.search(line) and plugin in line]
                self.assertEqual(bool(bound) and may_bind, bool(bound), bound[:3])
                counts = "1 2" if bound else "1 1"
                self.assertEqual((run.returncode, run.stdout), (0, counts + "\n"), bound[:3])

    def test_the_static_tls_reserve_limits_a_late_dlopen_as_the_guide_says(self):
        hog = os.path.join(self.folder, "libhog.so")
        alone = self.host("", self.base)
        self.assertEqual(alone.returncode, 0, alone)
        late = self.host("", hog, self.base)
        self.assertNotEqual(late.returncode, 0, late)
        self.assertIn("cannot allocate memory in static TLS block", late.stdout)
        roomy = self.host("", hog, self.base, tunables=self.tunable)
        self.assertEqual(roomy.returncode, 0, roomy)


if __name__ == "__main__":
    SOURCE = os.path.abspath(sys.argv[1])
    BUILD = os.path.abspath(sys.argv[2])
    COMPILER = sys.argv[3]
    unittest.main(argv=sys.argv[:1])
