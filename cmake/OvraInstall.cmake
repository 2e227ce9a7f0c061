# What `cmake --install` puts beside the program for programs of one's own: the three shared
# libraries, their public headers under include/ovra/ by their paths in the repository
# (include/ovra/base/..., so that no folder of theirs lands beside the C library's rpc/ or
# another project's base/), the CMake package OvraLibraries with one imported target per
# library (Ovra::roz300, Ovra::communication300, Ovra::vuz300) and a pkg-config file per
# library. The folders are GNUInstallDirs' (CMAKE_INSTALL_LIBDIR may be lib/x86_64-linux-gnu).
# Everything is found relative to the prefix it was installed into, so an installation may be
# moved or installed with --prefix.
include(CMakePackageConfigHelpers)

set(OVRA_INSTALL_LIB ${CMAKE_INSTALL_LIBDIR})
set(OVRA_INSTALL_INCLUDE ${CMAKE_INSTALL_INCLUDEDIR}/ovra)
set(OVRA_INSTALL_CMAKE ${OVRA_INSTALL_LIB}/cmake/OvraLibraries)
set(OVRA_INSTALL_PKGCONFIG ${OVRA_INSTALL_LIB}/pkgconfig)

# The libraries' version, from the header that gives it to programs as macros. It is not the
# installer's (PROJECT_VERSION): a program asks for the libraries it was written against.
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

# Headers no program of one's own can use, left out of the installation:
# - the support headers of the libraries' own tests, by their names;
set(OVRA_TEST_SUPPORT_HEADERS "test_*.h" "*_test_support.h")
# - headers only the libraries' sources include, which declare types of the libraries'
#   private dependencies (libcurl, GNU MP, minizip, RapidJSON): an installation needs none of
#   those dependencies' headers.
set(OVRA_SOURCE_ONLY_HEADERS
    base/archive/unzip_impl.h
    base/values/decimal_impl.h
    base/values/decimal_small_blocks.h
    communication/async_http/async_request.h
    communication/async_http/configure_curl_handle.h
    communication/async_http/curl_client_multiplexor.h
    communication/async_http/curl_error.h
    communication/async_http/curl_handle.h
    communication/async_http/response_header_watch.h
    communication/async_http/transfer_trace.h
    rpc/json_rapidjson.h)

install(TARGETS ovra-roz300 ovra-communication300 ovra-vuz300
    EXPORT OvraLibrariesTargets
    LIBRARY DESTINATION ${OVRA_INSTALL_LIB}
    INCLUDES DESTINATION ${OVRA_INSTALL_INCLUDE})
set_target_properties(ovra-roz300 PROPERTIES EXPORT_NAME roz300)
set_target_properties(ovra-communication300 PROPERTIES EXPORT_NAME communication300)
set_target_properties(ovra-vuz300 PROPERTIES EXPORT_NAME vuz300)

# Every header of the three folders but those above, read when installing: a header added to
# a folder is installed without a change here. The component "headers" is the headers alone
# (cmake --install --component headers), for the test that compiles each of them.
set(exclusions)
foreach(pattern ${OVRA_TEST_SUPPORT_HEADERS})
    list(APPEND exclusions PATTERN ${pattern} EXCLUDE)
endforeach()
foreach(header ${OVRA_SOURCE_ONLY_HEADERS})
    string(REPLACE "." "\\." header "${header}")
    list(APPEND exclusions REGEX "/${header}$" EXCLUDE)
endforeach()
foreach(folder base communication rpc)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/${folder} DESTINATION ${OVRA_INSTALL_INCLUDE}
        COMPONENT headers FILES_MATCHING PATTERN "*.h" ${exclusions})
endforeach()

install(EXPORT OvraLibrariesTargets NAMESPACE Ovra:: DESTINATION ${OVRA_INSTALL_CMAKE})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/OvraLibrariesConfig.cmake.in
    ${PROJECT_BINARY_DIR}/cmake/OvraLibrariesConfig.cmake
    INSTALL_DESTINATION ${OVRA_INSTALL_CMAKE})
# Same major and minor version only, as the base library's own check of companion modules.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cmake/OvraLibrariesConfigVersion.cmake
    VERSION ${OVRA_LIBRARIES_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/cmake/OvraLibrariesConfig.cmake
              ${PROJECT_BINARY_DIR}/cmake/OvraLibrariesConfigVersion.cmake
        DESTINATION ${OVRA_INSTALL_CMAKE})

# The pkg-config files find the prefix from their own folder.
file(RELATIVE_PATH OVRA_PC_TO_PREFIX /${OVRA_INSTALL_PKGCONFIG} /)
string(REGEX REPLACE "/$" "" OVRA_PC_TO_PREFIX "${OVRA_PC_TO_PREFIX}")

# ovra_install_pkgconfig(<library> <description> <Requires> <Libs after the library's own>)
function(ovra_install_pkgconfig library description requires libs)
    set(OVRA_PC_NAME ${library})
    set(OVRA_PC_DESCRIPTION ${description})
    set(OVRA_PC_REQUIRES)
    if(requires)
        set(OVRA_PC_REQUIRES "\nRequires: ${requires}")
    endif()
    set(OVRA_PC_LIBS)
    if(libs)
        set(OVRA_PC_LIBS " ${libs}")
    endif()
    configure_file(${PROJECT_SOURCE_DIR}/cmake/ovra.pc.in
                   ${PROJECT_BINARY_DIR}/pkgconfig/${library}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${library}.pc
            DESTINATION ${OVRA_INSTALL_PKGCONFIG})
endfunction()

# Boost.Filesystem paths and Boost.Iostreams streams are part of the base library's interface
# (Boost has no pkg-config files of its own); the other two libraries' headers include the
# base library's.
ovra_install_pkgconfig(ovra-roz300
    "The base library: text, date and time, logging, configuration, processes, files, values"
    "" "-lboost_filesystem -lboost_iostreams -pthread")
ovra_install_pkgconfig(ovra-communication300
    "The communication library: HTTP clients and network services" "ovra-roz300" "")
ovra_install_pkgconfig(ovra-vuz300 "The RPC library: RPC formats and errors" "ovra-roz300" "")
