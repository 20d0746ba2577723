# Fails when a room includes a header of a room it must not reach: the rooms depend one way,
# platform <- core <- customers <- followup, messaging, shop <- app. A lower room reaches a higher one only
# through the openers registered at start.
#   cmake -DSOURCE_DIR=<checkout> -P RoomIncludes.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(forbidden_platform core customers followup messaging shop app tools tests)
set(forbidden_core customers followup messaging shop app tools tests)
set(forbidden_customers followup messaging shop app tools tests)
set(forbidden_followup customers app tools tests)
set(forbidden_messaging app tools tests)
set(forbidden_shop app tools tests)

set(faults "")
foreach(room platform core customers followup messaging shop)
    file(GLOB_RECURSE files LIST_DIRECTORIES false
        "${SOURCE_DIR}/${room}/*.h" "${SOURCE_DIR}/${room}/*.hpp" "${SOURCE_DIR}/${room}/*.cpp"
        "${SOURCE_DIR}/${room}/*.ui")
    foreach(file IN LISTS files)
        file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][a-z_]+/")
        # .ui files name the headers of their custom widgets
        file(STRINGS "${file}" uiLines REGEX "<header[^>]*>[a-z_]+/")
        foreach(line IN LISTS lines uiLines)
            string(REGEX MATCH "[\"<>]([a-z_]+)/" found "${line}")
            set(target "${CMAKE_MATCH_1}")
            if(target IN_LIST forbidden_${room})
                file(RELATIVE_PATH where "${SOURCE_DIR}" "${file}")
                string(STRIP "${line}" line)
                string(APPEND faults "  ${where}: ${line}\n")
            endif()
        endforeach()
    endforeach()
endforeach()

if(faults)
    message(FATAL_ERROR "A room includes a header of a room above it or beside it:\n${faults}")
endif()
message(STATUS "The rooms include only the rooms below them.")
