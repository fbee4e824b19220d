# Tests of the plug-in code: one binary for the behaviour, one that counts heap allocations
# (it replaces the global operator new, so it stays apart).
file(GLOB QUELORA_TEST_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/engine/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/models/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/lookandfeel/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/visualisation/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/editor/*.cpp)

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

file(GLOB QUELORA_ALLOCATION_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/engine/allocation/*.cpp)
quelora_add_test_binary(quelora_allocation_tests ${QUELORA_ALLOCATION_TEST_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/support/TestSignals.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/FakeModels.cpp)
