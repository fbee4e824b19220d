# Tests of the plug-in code: one binary for the behaviour, one that counts heap allocations
# (it replaces the global operator new, so it stays apart).
file(GLOB QUELORA_TEST_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/plugin/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/engine/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/models/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/lookandfeel/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/visualisation/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/editor/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)

function(quelora_add_test_binary name)
    add_executable(${name} ${ARGN} ${CMAKE_CURRENT_SOURCE_DIR}/support/TestMain.cpp)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE Quelora GTest::gtest juce::juce_recommended_config_flags)
    target_compile_definitions(${name} PRIVATE QUELORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QUELORA_BINARY_DIR="${PROJECT_BINARY_DIR}")
    target_compile_options(${name} PRIVATE ${QUELORA_WARNINGS})
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 120
        PROPERTIES FAIL_REGULAR_EXPRESSION "JUCE Assertion failure;Leaked objects detected")
endfunction()

quelora_add_test_binary(quelora_tests ${QUELORA_TEST_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/support/TestSignals.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/FakeModels.cpp)

# The allocation-counting tests replace malloc, which an AddressSanitizer build must keep.
if(NOT QUELORA_SANITIZE MATCHES "address")
file(GLOB QUELORA_ALLOCATION_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/engine/allocation/*.cpp)
quelora_add_test_binary(quelora_allocation_tests ${QUELORA_ALLOCATION_TEST_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/support/TestSignals.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/support/FakeModels.cpp ${CMAKE_CURRENT_SOURCE_DIR}/inference/AllocationCounter.cpp)
endif()

# libFuzzer programs, one per way in from outside, where the compiler has libFuzzer (clang).
# tools/fuzz.sh builds them with coverage and sanitizers; their corpora are replayed above
# (FuzzCorpus.*) in every test run.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=fuzzer)
check_cxx_source_compiles([=[
#include <cstddef>
#include <cstdint>
extern "C" int LLVMFuzzerTestOneInput (const uint8_t*, size_t) { return 0; }
]=] QUELORA_HAS_LIBFUZZER)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(QUELORA_HAS_LIBFUZZER)
    foreach(fuzzer StateBlob ModelText ModelFile ModelList SettingsFile)
        string(SUBSTRING ${fuzzer} 0 1 first)
        string(SUBSTRING ${fuzzer} 1 -1 rest)
        string(TOLOWER ${first} first)
        add_executable(quelora_fuzz_${fuzzer} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/main/FuzzerMain.cpp ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/FuzzTargets.cpp)
        target_compile_definitions(quelora_fuzz_${fuzzer} PRIVATE QUELORA_FUZZ_TARGET=${first}${rest})
        target_include_directories(quelora_fuzz_${fuzzer} PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
        target_link_libraries(quelora_fuzz_${fuzzer} PRIVATE Quelora juce::juce_recommended_config_flags)
        target_compile_options(quelora_fuzz_${fuzzer} PRIVATE ${QUELORA_WARNINGS})
        target_link_options(quelora_fuzz_${fuzzer} PRIVATE -fsanitize=fuzzer)
    endforeach()
endif()

# The LV2 build in a real host: jalv on a JACK dummy server.
if(TARGET Quelora_LV2)
    add_test(NAME Lv2Host.ImpulseDelayedByTheLatencyInJalv
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/host/lv2_latency_in_jalv.sh
                $<TARGET_FILE_DIR:Quelora_LV2>/.. ${QUELORA_LV2_URI} 3072)
    set_tests_properties(Lv2Host.ImpulseDelayedByTheLatencyInJalv PROPERTIES RUN_SERIAL TRUE TIMEOUT 120)
endif()

# The VST3 build loaded through JUCE's plug-in hosting layer, as a host application does.
# (The LV2 build is loaded by jalv above.)
juce_add_console_app(quelora_host_check PRODUCT_NAME "quelora_host_check")
target_sources(quelora_host_check PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/host/PluginHostCheck.cpp)
target_compile_definitions(quelora_host_check PRIVATE
    JUCE_PLUGINHOST_VST3=1 JUCE_MODAL_LOOPS_PERMITTED=1 JUCE_WEB_BROWSER=0 JUCE_USE_CURL=0
    JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0)
target_link_libraries(quelora_host_check PRIVATE juce::juce_audio_processors juce::juce_gui_basics juce::juce_recommended_config_flags)
if(TARGET Quelora_VST3)
    add_test(NAME PluginHost.Vst3LoadsAndDelaysByTheLatency
        COMMAND quelora_host_check VST3 ${PROJECT_BINARY_DIR}/Quelora_artefacts/$<CONFIG>/VST3/Quelora.vst3 3072)
    set_tests_properties(PluginHost.Vst3LoadsAndDelaysByTheLatency PROPERTIES TIMEOUT 120)
endif()

# Tests of real windows (the models window, the loader's progress window) on an Xvfb display.
add_test(NAME ModelWindowsOnScreen.UnderXvfb
    COMMAND sh ${PROJECT_SOURCE_DIR}/tools/testserver/run_on_xvfb.sh $<TARGET_FILE:quelora_tests>
            --gtest_filter=ModelWindowsOnScreen.*)
set_tests_properties(ModelWindowsOnScreen.UnderXvfb PROPERTIES
    RUN_SERIAL TRUE TIMEOUT 180
    FAIL_REGULAR_EXPRESSION "JUCE Assertion failure;Leaked objects detected;SKIPPED \\]")

# The plug-in window's dialogs on an Xvfb display; freed memory is scribbled over (glibc's
# MALLOC_PERTURB_), so a window used after it was deleted fails the test.
add_test(NAME EditorWindowsOnScreen.UnderXvfb
    COMMAND sh ${PROJECT_SOURCE_DIR}/tools/testserver/run_on_xvfb.sh $<TARGET_FILE:quelora_tests>
            --gtest_filter=EditorWindowsOnScreen.*)
set_tests_properties(EditorWindowsOnScreen.UnderXvfb PROPERTIES
    RUN_SERIAL TRUE TIMEOUT 180
    ENVIRONMENT "MALLOC_PERTURB_=165"
    FAIL_REGULAR_EXPRESSION "JUCE Assertion failure;Leaked objects detected;SKIPPED \\]")

# The plug-in window on a display, with audio playing; screenshots at 1x and 2x go to <build>/screenshots.
add_test(NAME EditorOnScreen.UnderXvfb
    COMMAND sh ${PROJECT_SOURCE_DIR}/tools/testserver/run_on_xvfb.sh $<TARGET_FILE:quelora_tests>
            --gtest_filter=EditorOnScreen.*)
set_tests_properties(EditorOnScreen.UnderXvfb PROPERTIES
    RUN_SERIAL TRUE TIMEOUT 180
    FAIL_REGULAR_EXPRESSION "JUCE Assertion failure;Leaked objects detected;SKIPPED \\]")

# The plug-in's window in real hosts on Xvfb: the Standalone application, jalv.gtk3 for the LV2 build and
# JUCE's VST3 hosting for the VST3 build.
if(TARGET Quelora_Standalone)
    add_test(NAME StandaloneHost.WindowShowsTheWholeEditorAtOneAndTwoTimes
        COMMAND sh ${PROJECT_SOURCE_DIR}/tools/testserver/run_on_xvfb.sh
                bash ${CMAKE_CURRENT_SOURCE_DIR}/host/standalone_window.sh
                $<TARGET_FILE:Quelora_Standalone> ${PROJECT_BINARY_DIR}/screenshots)
    set_tests_properties(StandaloneHost.WindowShowsTheWholeEditorAtOneAndTwoTimes PROPERTIES RUN_SERIAL TRUE TIMEOUT 120)
endif()
if(TARGET Quelora_LV2)
    add_test(NAME Lv2Host.WindowFollowsTheScaleToggleInJalvGtk3
        COMMAND sh ${PROJECT_SOURCE_DIR}/tools/testserver/run_on_xvfb.sh
                bash ${CMAKE_CURRENT_SOURCE_DIR}/host/lv2_window_in_jalv.sh
                $<TARGET_FILE_DIR:Quelora_LV2>/.. ${QUELORA_LV2_URI} ${PROJECT_BINARY_DIR}/screenshots)
    set_tests_properties(Lv2Host.WindowFollowsTheScaleToggleInJalvGtk3 PROPERTIES RUN_SERIAL TRUE TIMEOUT 240)
endif()
if(TARGET Quelora_VST3)
    # HOME points at the build tree's own folder so the window never touches the user's settings file.
    add_test(NAME PluginHost.Vst3EditorOpens
        COMMAND ${CMAKE_COMMAND} -E env HOME=${PROJECT_BINARY_DIR}/host-home
                sh ${PROJECT_SOURCE_DIR}/tools/testserver/run_on_xvfb.sh $<TARGET_FILE:quelora_host_check>
                VST3 ${PROJECT_BINARY_DIR}/Quelora_artefacts/$<CONFIG>/VST3/Quelora.vst3 3072 --editor)
    set_tests_properties(PluginHost.Vst3EditorOpens PROPERTIES RUN_SERIAL TRUE TIMEOUT 120)

    # Hostile files as a host meets them: states naming hostile model files, and hostile per-user
    # settings files when the window opens.
    add_test(NAME PluginHost.Vst3RestoresStatesNamingHostileModelFiles
        COMMAND ${CMAKE_COMMAND} -E env HOME=${PROJECT_BINARY_DIR}/host-home
                bash ${CMAKE_CURRENT_SOURCE_DIR}/host/hostile_files_in_vst3.sh models $<TARGET_FILE:quelora_host_check>
                ${PROJECT_BINARY_DIR}/Quelora_artefacts/$<CONFIG>/VST3/Quelora.vst3 $<TARGET_FILE:quelora_pack_model>
                ${PROJECT_BINARY_DIR}/hostile-model-files)
    set_tests_properties(PluginHost.Vst3RestoresStatesNamingHostileModelFiles PROPERTIES RUN_SERIAL TRUE TIMEOUT 300)
    add_test(NAME PluginHost.Vst3EditorOpensWithHostileSettingsFiles
        COMMAND sh ${PROJECT_SOURCE_DIR}/tools/testserver/run_on_xvfb.sh
                bash ${CMAKE_CURRENT_SOURCE_DIR}/host/hostile_files_in_vst3.sh settings $<TARGET_FILE:quelora_host_check>
                ${PROJECT_BINARY_DIR}/Quelora_artefacts/$<CONFIG>/VST3/Quelora.vst3 ${PROJECT_BINARY_DIR}/hostile-settings-files)
    set_tests_properties(PluginHost.Vst3EditorOpensWithHostileSettingsFiles PROPERTIES RUN_SERIAL TRUE TIMEOUT 600)
endif()

# The gain curve's frequency tip and page wrapper with real windows on an Xvfb display.
add_test(NAME GainCurveOnScreen.UnderXvfb
    COMMAND sh ${PROJECT_SOURCE_DIR}/tools/testserver/run_on_xvfb.sh $<TARGET_FILE:quelora_tests>
            --gtest_filter=GainCurveOnScreen.*)
set_tests_properties(GainCurveOnScreen.UnderXvfb PROPERTIES
    RUN_SERIAL TRUE TIMEOUT 180
    FAIL_REGULAR_EXPRESSION "JUCE Assertion failure;Leaked objects detected;SKIPPED \\]")
