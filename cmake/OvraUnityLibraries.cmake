# With OVRA_UNITY_LIBS (scripts/build.sh turns it on) the libraries and the program's static
# libraries compile their files in unity batches: a batch parses the headers its files share
# once and optimises their shared inline code once, which takes about a third of the compile
# time of building them file by file. A plain configure builds file by file, which still shows
# a file that misses an include of its own.
#
# Files of one batch share one translation unit, so a file-local name must not be declared by
# another file of its batch: the second definition fails to compile, and a second overload of a
# function silently takes over the calls it matches better. A file that keeps such a name, or
# that sets a macro before its includes, is listed ALONE below and compiled by itself.
option(OVRA_UNITY_LIBS "Compile the libraries' sources in unity batches" OFF)
set(OVRA_UNITY_LIB_BATCH 16 CACHE STRING "Library files per unity batch")

# ovra_unity_library(<target> [BATCH <files per batch>] [ALONE <files...>]); files relative to
# the project's root; BATCH defaults to OVRA_UNITY_LIB_BATCH.
function(ovra_unity_library target)
    if(NOT OVRA_UNITY_LIBS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "BATCH" "ALONE" ${ARGN})
    if(NOT ARG_BATCH)
        set(ARG_BATCH ${OVRA_UNITY_LIB_BATCH})
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ARG_BATCH})
    # A type from a file's anonymous namespace, used by a class of the same file, is not a
    # header's fault here: the batch includes the file.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
    list(TRANSFORM ARG_ALONE PREPEND ${PROJECT_SOURCE_DIR}/)
    if(ARG_ALONE)
        set_source_files_properties(${ARG_ALONE} TARGET_DIRECTORY ${target}
                                    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
endfunction()

ovra_unity_library(ovra-roz300
    ALONE
    # macros that must come before the first include of a library header
    base/text/destringify.cpp)
ovra_unity_library(ovra-communication300
    ALONE
    # a macro that must come before the first include of an OpenSSL header
    communication/async_http/gost_engine.cpp
    # file-local names that other files of the library also declare
    communication/async_http/curl_handle.cpp
    communication/client/range_download.cpp)
ovra_unity_library(ovra-vuz300
    ALONE
    rpc/json_object_reader.cpp)
ovra_unity_library(installer_pipeline
    ALONE
    # in a thread-sanitized build, a file-local type named as a class of the pipeline's headers
    libs/pipeline/pipeline/tsan_fiber_switch.cpp)
ovra_unity_library(installer_stages
    ALONE
    libs/installer/implementation/stages/maintenance_copy.cpp
    libs/installer/implementation/stages/new_installer.cpp
    libs/installer/implementation/stages/remote_schema.cpp
    libs/installer/implementation/stages/schema_json.cpp)
ovra_unity_library(installer_app
    ALONE
    # a using-declaration of UniqueFd, which archive_deployer.cpp's header declares as a
    # class of its own
    installer/trust/own_folder.cpp
    installer/app/program_options_parser.cpp
    installer/platform/rpm_deployer.cpp
    installer/platform/rpm_exec.cpp
    # the X11 headers define macros (None, Status, Success) that other files use as names
    installer/platform/system_facts.cpp)
ovra_unity_library(installer_gui
    ALONE
    # GLEW's header must come before any other OpenGL header
    installer/app/gui/graphics_device_opengl2.cpp
    installer/app/gui/texture_opengl2.cpp
    # the X11 headers define macros (None, Status, Success) that other files use as names
    installer/app/gui/x11_class_hint.cpp
    installer/app/gui/x11_display_loss.cpp)
# The window's pages compile last of all, once the window's libraries are built: smaller
# batches share those last seconds among the processors.
ovra_unity_library(installer_ui
    BATCH 8
    ALONE
    installer/ui/popups/popup.cpp
    installer/ui/popups/popup_frame.cpp)
