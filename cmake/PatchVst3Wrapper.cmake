# JUCE 7.0.5's VST3 wrapper trusts the size stored in the trailer it appends to every state, so a
# project whose state is damaged near its end makes it read far outside the data and crash before
# the plug-in sees anything. The VST3 target compiles a patched copy of the wrapper instead; the
# installed JUCE is left as it is. The patch is kept only while JUCE needs it: another version,
# or a wrapper the patch no longer fits, builds the original with a warning.

option(TVQ_PATCH_JUCE_VST3 "Build the VST3 with JUCE 7.0.5's wrapper patched against damaged states" ON)

# Says why the original is built, and drops what an earlier configure patched.
macro(tvq_build_unpatched why)
    message(WARNING "The VST3 wrapper is built unpatched: ${why}")
    file(REMOVE_RECURSE ${out} ${scratch})
    return()
endmacro()

function(tvq_patch_vst3_wrapper)
    set(out ${CMAKE_BINARY_DIR}/juce-vst3-wrapper)
    set(scratch ${CMAKE_BINARY_DIR}/juce-vst3-wrapper-patching)
    if(NOT TVQ_PATCH_JUCE_VST3 OR NOT TARGET juce_audio_plugin_client_VST3)
        file(REMOVE_RECURSE ${out} ${scratch})
        return()
    endif()

    set(patch_file ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/patches/juce-7.0.5-vst3-private-data.patch)
    set(client ${JUCE_MODULES_DIR}/juce_audio_plugin_client)
    set(wrapper ${client}/VST3/juce_VST3_Wrapper.cpp)
    set(unit ${client}/juce_audio_plugin_client_VST3.cpp)
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patch_file} ${wrapper} ${unit})

    get_target_property(sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    list(FIND sources ${unit} at)
    if(at LESS 0)
        tvq_build_unpatched("${unit} is not among the sources of juce_audio_plugin_client_VST3")
    endif()

    file(STRINGS ${JUCE_MODULES_DIR}/juce_core/system/juce_StandardHeader.h version_lines
         REGEX "^#define JUCE_(MAJOR_VERSION|MINOR_VERSION|BUILDNUMBER) ")
    set(version)
    foreach(line IN LISTS version_lines)
        string(REGEX REPLACE "^#define [A-Z_]+ +([0-9]+).*" "\\1" number "${line}")
        list(APPEND version ${number})
    endforeach()
    list(JOIN version "." version)
    if(NOT version STREQUAL "7.0.5")
        tvq_build_unpatched("the patch is for JUCE 7.0.5, this is JUCE ${version} (drop ${patch_file} "
                            "once JUCE checks the size in its state trailer itself)")
    endif()

    find_program(TVQ_PATCH_PROGRAM patch)
    if(NOT TVQ_PATCH_PROGRAM)
        tvq_build_unpatched("the program 'patch' is not installed")
    endif()

    # The patch is kept with plain line ends; JUCE's sources have Windows ones, which patch
    # matches exactly only when the patch has them too.
    file(MAKE_DIRECTORY ${scratch})
    file(READ ${wrapper} wrapper_start LIMIT 1024 HEX)
    file(READ ${patch_file} patch_text)
    if(wrapper_start MATCHES "^(..)*0d0a")
        string(REPLACE "\n" "\r\n" patch_text "${patch_text}")
    endif()
    file(WRITE ${scratch}/wrapper.patch "${patch_text}")

    set(patch_command ${TVQ_PATCH_PROGRAM} --binary --batch --forward --fuzz=0 --reject-file=-
        --output=${scratch}/juce_VST3_Wrapper.cpp ${wrapper} ${scratch}/wrapper.patch)
    execute_process(COMMAND ${patch_command} --dry-run
                    RESULT_VARIABLE failed OUTPUT_VARIABLE patch_output ERROR_VARIABLE patch_output)
    if(NOT failed)
        execute_process(COMMAND ${patch_command}
                        RESULT_VARIABLE failed OUTPUT_VARIABLE patch_output ERROR_VARIABLE patch_output)
    endif()
    if(failed)
        tvq_build_unpatched("${patch_file} does not apply to ${wrapper}:\n${patch_output}")
    endif()

    # Copied only when changed, so that a new configure does not rebuild the wrapper.
    file(MAKE_DIRECTORY ${out}/VST3)
    file(COPY_FILE ${scratch}/juce_VST3_Wrapper.cpp ${out}/VST3/juce_VST3_Wrapper.cpp ONLY_IF_DIFFERENT)
    file(COPY_FILE ${unit} ${out}/juce_audio_plugin_client_VST3.cpp ONLY_IF_DIFFERENT)
    file(REMOVE_RECURSE ${scratch})

    # The copied unit includes the patched wrapper beside it; the wrapper's own relative
    # includes ("../utility/...") still find the module's files through the original VST3 folder.
    set(copy ${out}/juce_audio_plugin_client_VST3.cpp)
    set_source_files_properties(${copy} PROPERTIES
        COMPILE_OPTIONS -w
        INCLUDE_DIRECTORIES ${client}/VST3)
    list(REMOVE_AT sources ${at})
    list(INSERT sources ${at} ${copy})
    set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES ${sources})
    message(STATUS "VST3 wrapper: JUCE ${version}'s, patched with ${patch_file}")
endfunction()

tvq_patch_vst3_wrapper()
