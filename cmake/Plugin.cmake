# The plug-in: one static code target (Quelora) that the formats, tests and benchmarks link,
# so JUCE's modules compile once.
find_package(JUCE 7.0.5 CONFIG REQUIRED)

set(QUELORA_FORMATS VST3 LV2 Standalone)
if(APPLE)
    list(APPEND QUELORA_FORMATS AU)
endif()

set(QUELORA_LV2_URI "https://morvane.invalid/plugins/quelora")

juce_add_plugin(Quelora
    PRODUCT_NAME "Quelora"
    COMPANY_NAME "Morvane"
    VERSION ${PROJECT_VERSION}
    PLUGIN_MANUFACTURER_CODE Mrvn
    PLUGIN_CODE Qlra
    FORMATS ${QUELORA_FORMATS}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE
    NEEDS_CURL TRUE
    LV2URI ${QUELORA_LV2_URI}
    VST3_CATEGORIES Fx Restoration
    AU_MAIN_TYPE kAudioUnitType_Effect)

juce_generate_juce_header(Quelora)

# JUCE's helper writes the bundle's TTL files after each link; this step runs after it and states in
# the manifest that the user does not resize the UI's window (see the script for why).
if(TARGET Quelora_LV2)
    add_custom_command(TARGET Quelora_LV2 POST_BUILD
        COMMAND ${CMAKE_COMMAND} -DMANIFEST=$<TARGET_FILE_DIR:Quelora_LV2>/manifest.ttl
                -DUI_URI=${QUELORA_LV2_URI}:UI -P ${PROJECT_SOURCE_DIR}/cmake/Lv2UiNoUserResize.cmake
        VERBATIM)
endif()

file(GLOB_RECURSE QUELORA_SOURCES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/plugin/*.cpp
    ${PROJECT_SOURCE_DIR}/engine/*.cpp
    ${PROJECT_SOURCE_DIR}/models/*.cpp
    ${PROJECT_SOURCE_DIR}/lookandfeel/*.cpp
    ${PROJECT_SOURCE_DIR}/visualisation/*.cpp
    ${PROJECT_SOURCE_DIR}/editor/*.cpp)
target_sources(Quelora PRIVATE ${QUELORA_SOURCES})
target_include_directories(Quelora PUBLIC ${PROJECT_SOURCE_DIR})
set_source_files_properties(${QUELORA_SOURCES} PROPERTIES COMPILE_OPTIONS "${QUELORA_WARNINGS}")

include(${PROJECT_SOURCE_DIR}/cmake/Resources.cmake)

target_compile_definitions(Quelora
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=1
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
        JucePlugin_LV2URI="${QUELORA_LV2_URI}")

# The modules are compiled into this target only (PRIVATE); code that links it (formats, tests,
# benchmarks, tools) sees the module headers and the module definitions that juce_add_plugin
# re-exports, without compiling JUCE again.
target_link_libraries(Quelora
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_dsp
        juce::juce_cryptography
        juce::juce_opengl
    PUBLIC
        juce::juce_recommended_config_flags)
target_include_directories(Quelora INTERFACE $<TARGET_PROPERTY:juce::juce_core,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(Quelora INTERFACE JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)
if(TARGET quelora_inference)
    target_link_libraries(Quelora PUBLIC quelora_inference)
endif()

# The engine's transforms: FFTW in single precision on Linux (JUCE's own FFT there is its slow
# generic one); JUCE's FFT elsewhere, which uses Accelerate on macOS.
if(NOT APPLE AND NOT WIN32)
    find_package(PkgConfig)
    if(PkgConfig_FOUND)
        pkg_check_modules(FFTW3F IMPORTED_TARGET fftw3f)
    endif()
    if(FFTW3F_FOUND)
        target_link_libraries(Quelora PRIVATE PkgConfig::FFTW3F)
        set_property(SOURCE ${PROJECT_SOURCE_DIR}/engine/RealFft.cpp APPEND PROPERTY COMPILE_DEFINITIONS QUELORA_USE_FFTW=1)
    else()
        message(WARNING "FFTW (single precision) not found (Debian: libfftw3-dev): the engine falls back to JUCE's generic FFT, several times slower")
    endif()
endif()

# Model files are encrypted with this key. It is a build setting, never printed by the build or the plug-in.
set(QUELORA_MODEL_KEY "Quelora-model-key-01" CACHE STRING "20-character key of .mrvz2 model files")
string(LENGTH "${QUELORA_MODEL_KEY}" _quelora_key_length)
if(NOT _quelora_key_length EQUAL 20)
    message(FATAL_ERROR "QUELORA_MODEL_KEY must have exactly 20 characters")
endif()
set_property(SOURCE ${PROJECT_SOURCE_DIR}/engine/ModelFile.cpp APPEND PROPERTY COMPILE_DEFINITIONS "QUELORA_MODEL_KEY=\"${QUELORA_MODEL_KEY}\"")

# Packs a model text into a model file with the key above.
juce_add_console_app(quelora_pack_model PRODUCT_NAME "quelora_pack_model")
target_sources(quelora_pack_model PRIVATE ${PROJECT_SOURCE_DIR}/tools/modelpack/PackModel.cpp ${PROJECT_SOURCE_DIR}/engine/ModelFile.cpp)
target_include_directories(quelora_pack_model PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(quelora_pack_model PRIVATE JUCE_WEB_BROWSER=0 JUCE_USE_CURL=0)
target_link_libraries(quelora_pack_model PRIVATE juce::juce_core juce::juce_cryptography juce::juce_recommended_config_flags)

# Offline rendering through the plug-in, shared by the renderer tool and the measurement programs.
add_library(quelora_offline_render STATIC ${PROJECT_SOURCE_DIR}/tools/render/OfflineRender.cpp)
target_include_directories(quelora_offline_render PUBLIC ${PROJECT_SOURCE_DIR}/tools/render)
target_link_libraries(quelora_offline_render PUBLIC Quelora)
target_compile_options(quelora_offline_render PRIVATE ${QUELORA_WARNINGS})

add_executable(quelora_render ${PROJECT_SOURCE_DIR}/tools/render/RenderMain.cpp)
target_link_libraries(quelora_render PRIVATE quelora_offline_render)
target_compile_options(quelora_render PRIVATE ${QUELORA_WARNINGS})

# Model management (models/): the model server's base address. Empty by default: no model-list
# request is made and the models window lists the installed models only. The environment
# variable QUELORA_MODEL_SERVER overrides it at run time (tests point it at a loopback server).
set(QUELORA_MODEL_SERVER "" CACHE STRING "Base address (https://host) of the model server; empty: none")
set_property(SOURCE ${PROJECT_SOURCE_DIR}/models/ModelServer.cpp APPEND PROPERTY COMPILE_DEFINITIONS "QUELORA_MODEL_SERVER=\"${QUELORA_MODEL_SERVER}\"")
