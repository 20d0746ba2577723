# A subsystem's logic library: QtCore, QtSql, QtNetwork, QtSerialPort, never QtWidgets.
function(orvane_logic_library name)
    add_library(${name} STATIC ${ARGN})
    target_link_libraries(${name} PUBLIC orvane_options Qt6::Core Qt6::Sql Qt6::Network Qt6::SerialPort)
endfunction()

# A subsystem's window library.
function(orvane_window_library name)
    add_library(${name} STATIC ${ARGN})
    target_link_libraries(${name} PUBLIC orvane_options Qt6::Widgets Qt6::Sql Qt6::PrintSupport)
endfunction()

# A library the program opens at its first use rather than at start (platform/logic/LateLibrary.h): a target with
# its headers only, and its loader name (SONAME) as a definition.
function(orvane_late_library target pkg definition)
    list(GET ${pkg}_LIBRARIES 0 name)
    set(file "")
    foreach(candidate IN LISTS ${pkg}_LINK_LIBRARIES)
        if(candidate MATCHES "/lib${name}\\.so")
            set(file ${candidate})
        endif()
    endforeach()
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${file} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
    if(failed OR NOT dump MATCHES "SONAME +([^ \n]+)")
        message(FATAL_ERROR "The loader name of ${file} cannot be read")
    endif()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${${pkg}_INCLUDE_DIRS})
    target_compile_definitions(${target} INTERFACE ${definition}="${CMAKE_MATCH_1}")
    target_link_libraries(${target} INTERFACE ${CMAKE_DL_LIBS})
endfunction()
# A module of the program in the application folder, loaded at its first use (LateLibrary::shippedEntry): it links
# none of our libraries and shows only its entry point. FOR names the library that loads it, which has it built.
function(orvane_module name)
    cmake_parse_arguments(M "" "FOR" "SOURCES;LIBS" ${ARGN})
    add_library(${name} MODULE ${M_SOURCES})
    target_link_libraries(${name} PRIVATE orvane_options ${M_LIBS})
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ORVANE_APP_DIR} CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    add_dependencies(${M_FOR} ${name})
endfunction()

# One test executable: Qt Test plus the shared fixtures, offscreen windows, labelled by folder. Network traffic
# stays on loopback (ORVANE_LOOPBACK_ONLY).
# Sources register their classes with ORVANE_TEST_CLASS (tests/support/TestMain.h); a source with
# its own QTEST_MAIN is a program of its own (SINGLE).
function(orvane_test name)
    cmake_parse_arguments(T "SINGLE" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE test_support ${T_LIBS} Qt6::Test)
    if(NOT T_SINGLE)
        target_link_libraries(${name} PRIVATE test_main)
    endif()
    add_test(NAME ${name} COMMAND ${name})
    get_filename_component(label ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 600)
    endif()
    set_tests_properties(${name} PROPERTIES
        LABELS ${label}
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;ORVANE_LOOPBACK_ONLY=1;ORVANE_APP_DIR=${ORVANE_APP_DIR};ORVANE_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

# A libFuzzer entry point (LLVMFuzzerTestOneInput) over the project's libraries; a new target is one line beside its
# source, for example
#   orvane_fuzz(fuzz_pdu SOURCES fuzz_pdu.cpp LIBS messaging_logic MAX_LEN 700 SEEDS fuzz_seeds)
# The ordinary build links it with a driver that runs the entry point over the files and folders it is given, so a
# routine that moves breaks the build, and replays SEEDS as a test. The fuzz build (ORVANE_FUZZ, scripts/fuzz)
# links libFuzzer instead and lists the target in fuzz_targets.txt, which scripts/fuzz runs.
function(orvane_fuzz name)
    cmake_parse_arguments(F "" "MAX_LEN;SEEDS" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE orvane_options ${F_LIBS})
    set(seeds "")
    if(F_SEEDS)
        set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/${F_SEEDS})
    endif()
    if(ORVANE_FUZZ)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        set_property(GLOBAL APPEND PROPERTY ORVANE_FUZZ_TARGETS "${name}|$<TARGET_FILE:${name}>|${F_MAX_LEN}|${seeds}")
    else()
        target_link_libraries(${name} PRIVATE fuzz_driver)
        if(seeds)
            add_test(NAME ${name}_seeds COMMAND ${name} ${seeds})
            get_filename_component(label ${CMAKE_CURRENT_SOURCE_DIR} NAME)
            set_tests_properties(${name}_seeds PROPERTIES
                LABELS ${label}
                TIMEOUT 300
                ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;ORVANE_APP_DIR=${ORVANE_APP_DIR}")
        endif()
    endif()
    add_dependencies(fuzz_targets ${name})
endfunction()
