# What `cmake --install` puts beside the program for programs of one's own: the three shared
# libraries (each as its file libovra-roz300.so.22.7200.0, the link of its SONAME
# libovra-roz300.so.22.7200 that programs record, and the link libovra-roz300.so that -l
# finds), their public headers under include/ovra/ by their paths in the repository
# (include/ovra/base/..., so that no folder of theirs lands beside the C library's rpc/ or
# another project's base/), the CMake package OvraLibraries with one imported target per
# library (Ovra::roz300, Ovra::communication300, Ovra::vuz300) and a pkg-config file per
# library. The folders are GNUInstallDirs' (CMAKE_INSTALL_LIBDIR may be lib/x86_64-linux-gnu).
# The CMake package finds everything relative to the prefix it was installed into, so an
# installation may be moved or installed with --prefix; the pkg-config files name the prefix
# as installed (below).
include(CMakePackageConfigHelpers)

set(OVRA_INSTALL_LIB ${CMAKE_INSTALL_LIBDIR})
set(OVRA_INSTALL_INCLUDE ${CMAKE_INSTALL_INCLUDEDIR}/ovra)
set(OVRA_INSTALL_CMAKE ${OVRA_INSTALL_LIB}/cmake/OvraLibraries)
set(OVRA_INSTALL_PKGCONFIG ${OVRA_INSTALL_LIB}/pkgconfig)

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

# The pkg-config files name the prefix as installed (--prefix, or CMAKE_INSTALL_PREFIX below
# DESTDIR), so that pkg-config recognises its system folders under /usr and leaves their -L
# out of a link line, where it would come ahead of a program's own -L. They are written when
# installing, once that prefix is known: made here with the prefix still a placeholder, which
# the install step fills in. A moved installation is given its new prefix with
# pkg-config --define-variable=prefix=... (pkg-config's --define-prefix takes the prefix to be
# two folders above the file, which lib/x86_64-linux-gnu/pkgconfig is not).
#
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
    set(OVRA_PC_PREFIX "@OVRA_PC_PREFIX@")
    set(template ${PROJECT_BINARY_DIR}/pkgconfig/${library}.pc.in)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/ovra.pc.in ${template} @ONLY)
    install(CODE "
        get_filename_component(OVRA_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\" ABSOLUTE)
        set(_ovra_pc_file \"\$ENV{DESTDIR}\${OVRA_PC_PREFIX}/${OVRA_INSTALL_PKGCONFIG}/${library}.pc\")
        message(STATUS \"Installing: \${_ovra_pc_file}\")
        configure_file(\"${template}\" \"\${_ovra_pc_file}\" @ONLY)
        list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${_ovra_pc_file}\")")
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
