# Each damaged file runs a whole start-up, a load and a send; the sanitizer
# build needs more than the default time for the table.
set_tests_properties(shell/tst_damagedsettings PROPERTIES TIMEOUT 900)

# libFuzzer target for the settings readers, built when the compiler is
# clang. It compiles the subsystems that read the settings file itself, so
# that the fuzzer's coverage sees into them. Run it by hand with a corpus
# directory, or through scripts/test.sh.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(HPD_FUZZ_FLAGS -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
    file(GLOB HPD_FUZZ_SETTINGS_SOURCES CONFIGURE_DEPENDS
        ${PROJECT_SOURCE_DIR}/src/link/*.cpp
        ${PROJECT_SOURCE_DIR}/src/registers/*.cpp
        ${PROJECT_SOURCE_DIR}/src/sensing/*.cpp
        ${PROJECT_SOURCE_DIR}/src/link/*.h
        ${PROJECT_SOURCE_DIR}/src/registers/*.h
        ${PROJECT_SOURCE_DIR}/src/sensing/*.h)
    add_executable(fuzz_settings
        ${CMAKE_CURRENT_LIST_DIR}/fuzz_settings.cpp
        ${CMAKE_CURRENT_LIST_DIR}/settingscheck.h
        ${PROJECT_SOURCE_DIR}/tests/support/modalboxcloser.cpp
        ${PROJECT_SOURCE_DIR}/tests/support/modalboxcloser.h
        ${HPD_FUZZ_SETTINGS_SOURCES})
    target_include_directories(fuzz_settings PRIVATE
        ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    target_compile_options(fuzz_settings PRIVATE ${HPD_FUZZ_FLAGS})
    target_link_options(fuzz_settings PRIVATE ${HPD_FUZZ_FLAGS})
    target_link_libraries(fuzz_settings PRIVATE
        Qt5::Core Qt5::Gui Qt5::Widgets Qt5::SerialPort Qt5::Test util)

    add_test(NAME shell/fuzz_settings
        COMMAND fuzz_settings -seed=5520 -max_total_time=10 -max_len=32768 -timeout=20
                -dict=${CMAKE_CURRENT_LIST_DIR}/settings.dict
                -seed_inputs=${CMAKE_CURRENT_LIST_DIR}/session.ini)
    set_tests_properties(shell/fuzz_settings PROPERTIES
        ENVIRONMENT "${HPD_TEST_ENVIRONMENT}" TIMEOUT 120)
endif()
