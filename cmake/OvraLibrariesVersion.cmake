# The libraries' version, from the header that gives it to programs as macros. It is not the
# installer's (PROJECT_VERSION): a program asks for the libraries it was written against.
# OVRA_LIBRARIES_VERSION is the whole version (22.7200.0); OVRA_LIBRARIES_SOVERSION its major
# and minor version (22.7200), the interface a program binds to: each library's SONAME
# (libovra-roz300.so.22.7200) changes with it, so that no program loads a library of another
# interface that was installed in the same folder.
set(OVRA_VERSION_HEADER ${PROJECT_SOURCE_DIR}/base/config/library_version.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${OVRA_VERSION_HEADER})
file(STRINGS ${OVRA_VERSION_HEADER} OVRA_VERSION_LINES
     REGEX "^#define OVRA_VERSION_(MAJOR|MINOR|PATCH) [0-9]+$")
foreach(part MAJOR MINOR PATCH)
    set(line ${OVRA_VERSION_LINES})
    list(FILTER line INCLUDE REGEX "_${part} ")
    if(NOT line)
        message(FATAL_ERROR "${OVRA_VERSION_HEADER} defines no OVRA_VERSION_${part}")
    endif()
    string(REGEX REPLACE "^.* " "" OVRA_VERSION_${part} "${line}")
endforeach()
set(OVRA_LIBRARIES_VERSION ${OVRA_VERSION_MAJOR}.${OVRA_VERSION_MINOR}.${OVRA_VERSION_PATCH})
set(OVRA_LIBRARIES_SOVERSION ${OVRA_VERSION_MAJOR}.${OVRA_VERSION_MINOR})
