"""The sanitizer settings of the test run, for programs started with an environment of their
own. A sanitized installer started without them runs on the runtime's defaults: its
UndefinedBehaviorSanitizer reports are printed and the run goes on, so no test fails on them,
and ThreadSanitizer runs without the suppression file."""
import os

_VARIABLES = ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS")


def sanitizer_variables():
    """The sanitizer option variables set for this run (none outside sanitizer runs)."""
    return {name: os.environ[name] for name in _VARIABLES if name in os.environ}
