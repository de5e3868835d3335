# Gives the capture helper CAP_NET_RAW and CAP_NET_ADMIN when run as root, and then keeps it
# from other users: group "tidewatch" and mode 0750 when that group exists, else mode 0700.
# Otherwise says how to do it by hand. Usage: cmake -DHELPER=<path> -P GrantCaptureRights.cmake
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
find_program(SETCAP setcap PATHS /usr/sbin /sbin)
if(uid STREQUAL "0" AND SETCAP)
    execute_process(COMMAND getent group tidewatch RESULT_VARIABLE no_group OUTPUT_QUIET)
    # Changing the group clears file capabilities, so group and mode come first.
    if(no_group)
        execute_process(COMMAND chmod 0700 ${HELPER})
    else()
        execute_process(COMMAND chgrp tidewatch ${HELPER})
        execute_process(COMMAND chmod 0750 ${HELPER})
    endif()
    execute_process(COMMAND ${SETCAP} cap_net_raw,cap_net_admin=eip ${HELPER} RESULT_VARIABLE failed)
    if(failed)
        message(STATUS "setcap failed on ${HELPER}; live capture needs: sudo setcap cap_net_raw,cap_net_admin=eip ${HELPER}")
    endif()
else()
    message(STATUS "Live capture needs: sudo setcap cap_net_raw,cap_net_admin=eip ${HELPER}")
endif()
