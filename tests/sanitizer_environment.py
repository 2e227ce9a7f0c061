"""The sanitizer settings of the test run, for programs started with an environment of their
own. A sanitized installer started without them runs on the runtime's defaults: its
UndefinedBehaviorSanitizer reports are printed and the run goes on, so no test fails on them,
and ThreadSanitizer runs without the suppression file."""
import os

_VARIABLES = ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS")
# How many times longer a run of this build may take: CMake sets it for the end-to-end tests
# of a sanitized build, whose installer runs several times slower and whose copies of its
# own large binaries take tens of seconds.
_TIME_FACTOR_VARIABLE = "OVRA_E2E_TIME_FACTOR"


def stretched(seconds):
    """A wait of `seconds` on an unsanitized build, as long as this build needs it."""
    return seconds * float(os.environ.get(_TIME_FACTOR_VARIABLE) or 1)


def sanitizer_variables():
    """The sanitizer option variables set for this run (none outside sanitizer runs)."""
    return {name: os.environ[name] for name in _VARIABLES if name in os.environ}
