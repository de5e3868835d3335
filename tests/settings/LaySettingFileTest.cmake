# Runs the laying script into an empty program folder, then into one that holds the user's
# own settings, which must come through unchanged.
function(lay)
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${SOURCE} -DTARGET=${WORK_DIR}/bin/setting.ini -P ${SCRIPT}
        RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "laying failed: ${rc}")
    endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
lay()
file(READ ${SOURCE} shipped)
file(READ ${WORK_DIR}/bin/setting.ini laid)
if(NOT laid STREQUAL shipped)
    message(FATAL_ERROR "the laid file differs from the shipped one")
endif()

set(mine "[General]\nRunDays=40\n[Download]\nMax simultaneous jobs=9\n")
file(WRITE ${WORK_DIR}/bin/setting.ini "${mine}")
lay()
file(READ ${WORK_DIR}/bin/setting.ini kept)
if(NOT kept STREQUAL mine)
    message(FATAL_ERROR "the user's setting.ini was replaced")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
