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
