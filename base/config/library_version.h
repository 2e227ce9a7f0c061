// The version of the three libraries, as macros for a program to test when it is compiled;
// the CMake package OvraLibraries and the pkg-config files carry the same version (read
// from here when the build is configured).
//
//   #if OVRA_VERSION_MAJOR != 22 || OVRA_VERSION_MINOR != 7200
//   #error "built for the libraries 22.7200"
//   #endif
//   const char* built_against = OVRA_VERSION_TEXT;   // "22.7200.0"
//
// A library of another major or minor version is a different interface: the base library's
// own check of a companion module (ovra::version::CheckDllVer) accepts only the same two, and
// each library's SONAME carries them (libovra-roz300.so.22.7200), so that a program loads no
// library of another interface.
//
// The header needs no library to link: a configure check that compiles and links a program
// including it, given the include folder alone, finds it. Unlike the other headers it brings
// a program no start-up step (base/process/program_exit_step.h).
#pragma once

#include "base/config/cxx20_required.h"

#define OVRA_VERSION_MAJOR 22
#define OVRA_VERSION_MINOR 7200
#define OVRA_VERSION_PATCH 0

#define OVRA_VERSION_STRINGIFY_(x) #x
#define OVRA_VERSION_STRINGIFY(x) OVRA_VERSION_STRINGIFY_(x)
// "22.7200.0".
#define OVRA_VERSION_TEXT                      \
    OVRA_VERSION_STRINGIFY(OVRA_VERSION_MAJOR) \
    "." OVRA_VERSION_STRINGIFY(OVRA_VERSION_MINOR) "." OVRA_VERSION_STRINGIFY(OVRA_VERSION_PATCH)
