# The editor's embedded files: four fonts (installed by scripts/setup, never committed) and
# the artwork in resources/images. Each font is copied under the file name whose resource
# name the editor reads (InterDisplay-Black.otf becomes InterDisplayBlack_otf).

set(tvq_font_names InterDisplay-Black.otf InterDisplay-Bold.otf SpaceMono-Bold.ttf SpaceMono-Regular.ttf)

if(TVQ_FONT_DIR)
    foreach(name IN LISTS tvq_font_names)
        set(tvq_font_source_${name} "${TVQ_FONT_DIR}/${name}")
    endforeach()
else()
    set(tvq_space_mono "${CMAKE_SOURCE_DIR}/resources/fonts/node_modules/@expo-google-fonts/space-mono")
    set(tvq_font_source_InterDisplay-Black.otf /usr/share/fonts/opentype/inter/InterDisplay-Black.otf)
    set(tvq_font_source_InterDisplay-Bold.otf /usr/share/fonts/opentype/inter/InterDisplay-Bold.otf)
    set(tvq_font_source_SpaceMono-Bold.ttf "${tvq_space_mono}/700Bold/SpaceMono_700Bold.ttf")
    set(tvq_font_source_SpaceMono-Regular.ttf "${tvq_space_mono}/400Regular/SpaceMono_400Regular.ttf")
endif()

set(tvq_resource_files)
foreach(name IN LISTS tvq_font_names)
    set(source "${tvq_font_source_${name}}")
    if(NOT EXISTS "${source}")
        message(FATAL_ERROR "Font ${name} not found at ${source}: run scripts/setup, or set TVQ_FONT_DIR")
    endif()
    configure_file("${source}" "${CMAKE_BINARY_DIR}/resources/${name}" COPYONLY)
    list(APPEND tvq_resource_files "${CMAKE_BINARY_DIR}/resources/${name}")
endforeach()

file(GLOB tvq_images CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/resources/images/*.png")
list(APPEND tvq_resource_files ${tvq_images})

juce_add_binary_data(TalvaneSeqResources HEADER_NAME BinaryData.h NAMESPACE BinaryData
    SOURCES ${tvq_resource_files})
set_target_properties(TalvaneSeqResources PROPERTIES POSITION_INDEPENDENT_CODE ON)
