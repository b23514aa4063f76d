# Fails when a file under src/core includes a Qt header.
include(${CMAKE_CURRENT_LIST_DIR}/SourceLines.cmake)
qv_source_lines_matching("${SOURCE_DIR}" "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z]+|Qt[A-Za-z]*/)" "" offenders count)
if(offenders)
    string(REPLACE ";" "\n" text "${offenders}")
    message(FATAL_ERROR "Qt headers included under src/core:\n${text}")
endif()
message(STATUS "src/core: ${count} files, no Qt header")
