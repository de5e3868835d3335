# Gives the capture helper CAP_NET_RAW and CAP_NET_ADMIN when run as root; otherwise says
# how to do it by hand. Usage: cmake -DHELPER=<path> -P GrantCaptureRights.cmake
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
find_program(SETCAP setcap PATHS /usr/sbin /sbin)
if(uid STREQUAL "0" AND SETCAP)
    execute_process(COMMAND ${SETCAP} cap_net_raw,cap_net_admin=eip ${HELPER} RESULT_VARIABLE failed)
    if(failed)
        message(STATUS "setcap failed on ${HELPER}; live capture needs: sudo setcap cap_net_raw,cap_net_admin=eip ${HELPER}")
    endif()
else()
    message(STATUS "Live capture needs: sudo setcap cap_net_raw,cap_net_admin=eip ${HELPER}")
endif()
