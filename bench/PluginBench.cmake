# Benchmarks of the plug-in code; each prints its figures.
function(quelora_add_bench name)
    add_executable(${name} ${ARGN})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE Quelora juce::juce_recommended_config_flags)
    target_compile_options(${name} PRIVATE ${QUELORA_WARNINGS})
endfunction()

quelora_add_bench(process_block_bench ${CMAKE_CURRENT_SOURCE_DIR}/engine/ProcessBlockBench.cpp)

quelora_add_bench(steady_noise_measure ${CMAKE_CURRENT_SOURCE_DIR}/engine/SteadyNoiseMeasure.cpp)
target_link_libraries(steady_noise_measure PRIVATE quelora_offline_render)
