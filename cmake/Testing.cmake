# One test executable per *Test.cpp file, so a failing test names its file.
#
#   zantho_add_tests(LIBS <libraries> [LABELS <labels>] [SOURCES <extra sources>])
#
# Tests whose file name contains "Stress" also get the "tsan" label. In a
# sanitizer build only tests carrying that sanitizer's label are added, and the
# target "sanitizer_tests" builds exactly those.

if(NOT TARGET sanitizer_tests)
    add_custom_target(sanitizer_tests)
endif()

set(ZANTHO_TEST_HOME "${CMAKE_BINARY_DIR}/test-home")

function(zantho_add_tests)
    cmake_parse_arguments(ARG "" "" "LIBS;LABELS;SOURCES" ${ARGN})
    file(GLOB test_files CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp")
    foreach(file IN LISTS test_files)
        get_filename_component(name "${file}" NAME_WE)
        set(labels ${ARG_LABELS})
        if(name MATCHES "Stress")
            list(APPEND labels tsan)
        endif()
        if(ZANTHO_SANITIZE AND NOT ZANTHO_SANITIZER_LABEL IN_LIST labels)
            continue()
        endif()
        add_executable(${name} "${file}" ${ARG_SOURCES})
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
        target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/tests")
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES
            LABELS "${labels}"
            ENVIRONMENT "HOME=${ZANTHO_TEST_HOME}/${name};ZANTHO_SETTINGS_ROOT=${ZANTHO_TEST_HOME}/${name}/settings;ZANTHO_BUILD_DIR=${CMAKE_BINARY_DIR}"
            TIMEOUT 900)
        file(MAKE_DIRECTORY "${ZANTHO_TEST_HOME}/${name}/settings")
        add_dependencies(sanitizer_tests ${name})
    endforeach()
endfunction()
