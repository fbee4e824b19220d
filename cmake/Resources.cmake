# Embedded data: the built-in model text, the pictures and the two fonts.
#
# Fonts never live in the repository: Roboto Regular comes from Debian's fonts-roboto-unhinted, Montserrat
# Bold from the npm registry. The power-symbol PNGs of the switch look are rendered from our own SVG with
# rsvg-convert (Debian's librsvg2-bin). All of it happens at configure time because juce_add_binary_data
# wants its inputs to exist when the build is generated.
set(QUELORA_RESOURCE_FILES "")
set(QUELORA_GENERATED_RESOURCES ${PROJECT_BINARY_DIR}/resources)
file(MAKE_DIRECTORY ${QUELORA_GENERATED_RESOURCES})

set(QUELORA_HAS_BUILTIN_MODEL OFF)
if(EXISTS ${PROJECT_SOURCE_DIR}/resources/model/builtin_model.json)
    list(APPEND QUELORA_RESOURCE_FILES ${PROJECT_SOURCE_DIR}/resources/model/builtin_model.json)
    set(QUELORA_HAS_BUILTIN_MODEL ON)
endif()

# fc-scan (fontconfig) reads a font's own name table; used to refuse a wrong file early.
find_program(QUELORA_FC_SCAN fc-scan)
function(quelora_check_font_names file family style)
    if(NOT QUELORA_FC_SCAN)
        return()
    endif()
    execute_process(COMMAND ${QUELORA_FC_SCAN} --format "%{family[0]}|%{style[0]}" ${file}
                    OUTPUT_VARIABLE names RESULT_VARIABLE result)
    if(NOT result EQUAL 0 OR NOT names STREQUAL "${family}|${style}")
        message(FATAL_ERROR "${file} is not ${family} ${style} (fc-scan says '${names}')")
    endif()
endfunction()

# Roboto Regular, from the Debian package.
find_file(QUELORA_ROBOTO_REGULAR Roboto-Regular.ttf
    PATHS /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF
          /usr/share/fonts/truetype/roboto/unhinted
    NO_DEFAULT_PATH)
if(NOT QUELORA_ROBOTO_REGULAR OR NOT EXISTS "${QUELORA_ROBOTO_REGULAR}")
    message(FATAL_ERROR "Roboto-Regular.ttf not found. Install Debian's package fonts-roboto-unhinted "
                        "(apt-get install fonts-roboto-unhinted), or set QUELORA_ROBOTO_REGULAR to the file.")
endif()
quelora_check_font_names(${QUELORA_ROBOTO_REGULAR} Roboto Regular)
configure_file(${QUELORA_ROBOTO_REGULAR} ${QUELORA_GENERATED_RESOURCES}/roboto_regular.ttf COPYONLY)
list(APPEND QUELORA_RESOURCE_FILES ${QUELORA_GENERATED_RESOURCES}/roboto_regular.ttf)

# Montserrat Bold, from the npm package, packed and unpacked into the build tree once.
set(QUELORA_MONTSERRAT_PACKAGE "@expo-google-fonts/montserrat@0.4.2" CACHE STRING "npm package that carries Montserrat Bold")
set(QUELORA_MONTSERRAT_MEMBER "package/700Bold/Montserrat_700Bold.ttf")
set(_montserrat_dir ${PROJECT_BINARY_DIR}/npm-fonts)
set(_montserrat ${QUELORA_GENERATED_RESOURCES}/montserrat_bold.ttf)
if(NOT EXISTS ${_montserrat})
    find_program(QUELORA_NPM npm)
    if(NOT QUELORA_NPM)
        message(FATAL_ERROR "npm is needed to fetch Montserrat Bold (${QUELORA_MONTSERRAT_PACKAGE}): apt-get install npm")
    endif()
    file(REMOVE_RECURSE ${_montserrat_dir})
    file(MAKE_DIRECTORY ${_montserrat_dir})
    message(STATUS "Fetching ${QUELORA_MONTSERRAT_PACKAGE} with npm pack")
    execute_process(COMMAND ${QUELORA_NPM} pack ${QUELORA_MONTSERRAT_PACKAGE} --silent --pack-destination ${_montserrat_dir}
                    WORKING_DIRECTORY ${_montserrat_dir}
                    RESULT_VARIABLE _npm_result OUTPUT_VARIABLE _npm_output ERROR_VARIABLE _npm_error)
    file(GLOB _montserrat_tarball ${_montserrat_dir}/*.tgz)
    if(NOT _npm_result EQUAL 0 OR NOT _montserrat_tarball)
        message(FATAL_ERROR "npm pack ${QUELORA_MONTSERRAT_PACKAGE} failed (${_npm_result}): ${_npm_error}")
    endif()
    file(ARCHIVE_EXTRACT INPUT ${_montserrat_tarball} DESTINATION ${_montserrat_dir} PATTERNS ${QUELORA_MONTSERRAT_MEMBER})
    if(NOT EXISTS ${_montserrat_dir}/${QUELORA_MONTSERRAT_MEMBER})
        message(FATAL_ERROR "${QUELORA_MONTSERRAT_PACKAGE} holds no ${QUELORA_MONTSERRAT_MEMBER}")
    endif()
    quelora_check_font_names(${_montserrat_dir}/${QUELORA_MONTSERRAT_MEMBER} Montserrat Bold)
    configure_file(${_montserrat_dir}/${QUELORA_MONTSERRAT_MEMBER} ${_montserrat} COPYONLY)
endif()
list(APPEND QUELORA_RESOURCE_FILES ${_montserrat})

# Toggle-button pictures, drawn by hand.
foreach(picture bypass_off bypass_on difference_off difference_on spectral_focus_off spectral_focus_on)
    list(APPEND QUELORA_RESOURCE_FILES ${PROJECT_SOURCE_DIR}/resources/pictures/${picture}.svg)
endforeach()

# Power-symbol PNGs of the switch look: one SVG of ours, recoloured, rendered at 100 x 100.
find_program(QUELORA_RSVG_CONVERT rsvg-convert)
if(NOT QUELORA_RSVG_CONVERT)
    message(FATAL_ERROR "rsvg-convert not found. Install Debian's package librsvg2-bin (apt-get install librsvg2-bin).")
endif()
set(_power_svg ${PROJECT_SOURCE_DIR}/resources/pictures/power_switch.svg)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_power_svg})
file(READ ${_power_svg} _power_template)
foreach(variant "power_off;#00ffff" "power_off_highlighted;#008888" "power_on;#ff0000" "power_on_highlighted;#910000")
    list(GET variant 0 _name)
    list(GET variant 1 _colour)
    string(REPLACE "#00ffff" "${_colour}" _svg "${_power_template}")
    file(WRITE ${QUELORA_GENERATED_RESOURCES}/${_name}.svg "${_svg}")
    execute_process(COMMAND ${QUELORA_RSVG_CONVERT} --width 100 --height 100 --format png
                            --output ${QUELORA_GENERATED_RESOURCES}/${_name}.png ${QUELORA_GENERATED_RESOURCES}/${_name}.svg
                    RESULT_VARIABLE _rsvg_result ERROR_VARIABLE _rsvg_error)
    if(NOT _rsvg_result EQUAL 0)
        message(FATAL_ERROR "rsvg-convert failed on ${_name}.svg: ${_rsvg_error}")
    endif()
    list(APPEND QUELORA_RESOURCE_FILES ${QUELORA_GENERATED_RESOURCES}/${_name}.png)
endforeach()

# The settings button's gear: one SVG of ours in the normal (white), mouse-over (cyan) and pressed (grey) colours.
set(_gear_svg ${PROJECT_SOURCE_DIR}/resources/pictures/settings_gear.svg)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_gear_svg})
file(READ ${_gear_svg} _gear_template)
foreach(variant "settings_gear_normal;#ffffff" "settings_gear_over;#00ffff" "settings_gear_down;#b4b4b4")
    list(GET variant 0 _name)
    list(GET variant 1 _colour)
    string(REPLACE "#ffffff" "${_colour}" _svg "${_gear_template}")
    file(WRITE ${QUELORA_GENERATED_RESOURCES}/${_name}.svg "${_svg}")
    list(APPEND QUELORA_RESOURCE_FILES ${QUELORA_GENERATED_RESOURCES}/${_name}.svg)
endforeach()

# The window's logo, rendered from our SVG to a 100 x 101 PNG.
set(_logo_svg ${PROJECT_SOURCE_DIR}/resources/pictures/logo.svg)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_logo_svg})
execute_process(COMMAND ${QUELORA_RSVG_CONVERT} --width 100 --height 101 --format png
                        --output ${QUELORA_GENERATED_RESOURCES}/logo.png ${_logo_svg}
                RESULT_VARIABLE _rsvg_result ERROR_VARIABLE _rsvg_error)
if(NOT _rsvg_result EQUAL 0)
    message(FATAL_ERROR "rsvg-convert failed on logo.svg: ${_rsvg_error}")
endif()
list(APPEND QUELORA_RESOURCE_FILES ${QUELORA_GENERATED_RESOURCES}/logo.png)

# juce_add_binary_data only watches its file list, so an edited picture must re-run the configure step.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUELORA_RESOURCE_FILES})

juce_add_binary_data(QueloraData NAMESPACE QueloraData SOURCES ${QUELORA_RESOURCE_FILES})
target_link_libraries(Quelora PRIVATE QueloraData)
# The engine reads the built-in model only when it was embedded.
if(QUELORA_HAS_BUILTIN_MODEL)
    target_compile_definitions(Quelora PUBLIC QUELORA_HAS_RESOURCES=1)
endif()
