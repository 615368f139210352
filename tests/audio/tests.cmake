# libFuzzer target for the WAV reader, built when the compiler is clang. It
# compiles the reader itself so that the fuzzer's coverage sees into it. Run
# it by hand with a corpus directory, or through scripts/test.sh.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(HPD_FUZZ_FLAGS -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
    add_executable(fuzz_wavfile
        ${CMAKE_CURRENT_LIST_DIR}/fuzz_wavfile.cpp
        ${PROJECT_SOURCE_DIR}/src/audio/wavfile.cpp)
    target_include_directories(fuzz_wavfile PRIVATE
        ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    target_compile_options(fuzz_wavfile PRIVATE ${HPD_FUZZ_FLAGS})
    target_link_options(fuzz_wavfile PRIVATE ${HPD_FUZZ_FLAGS})
    target_link_libraries(fuzz_wavfile PRIVATE Qt5::Core Qt5::Multimedia)

    add_test(NAME audio/fuzz_wavfile
        COMMAND fuzz_wavfile -seed=5520 -max_total_time=10 -max_len=256
                -dict=${CMAKE_CURRENT_LIST_DIR}/wavfile.dict)
    set_tests_properties(audio/fuzz_wavfile PROPERTIES
        ENVIRONMENT "${HPD_TEST_ENVIRONMENT}" TIMEOUT 120)
endif()

# The device failure test defines ALSA's write itself; exported from the
# executable, it is the one that Qt's ALSA back end binds to.
set_target_properties(tst_audiodevicefailure PROPERTIES ENABLE_EXPORTS ON)
target_link_libraries(tst_audiodevicefailure PRIVATE ${CMAKE_DL_LIBS})
