# The browser extension's native messaging host and the extension itself, installed when the
# tree has them. The manifests are made at install time from browser/native-host/*.json.in,
# with @HOST_PATH@ the installed host's absolute path, into the folders where the browsers
# look for system-wide hosts.
#
# tw_install_browser(<program folder, relative to the prefix>)
# Sets TW_BROWSER_CONFFILES in the caller: the files under /etc that a package must keep as
# the administrator's.
function(tw_install_browser program_dir)
    set(host_name tidewatch_relay)
    set(templates ${CMAKE_SOURCE_DIR}/browser/native-host)
    set(conffiles)
    if(TARGET tidewatch-browser-host)
        install(TARGETS tidewatch-browser-host RUNTIME DESTINATION ${program_dir})
        set(chromium /etc/chromium/native-messaging-hosts/${host_name}.json)
        set(chrome /etc/opt/chrome/native-messaging-hosts/${host_name}.json)
        set(firefox /usr/lib/mozilla/native-messaging-hosts/${host_name}.json)
        set(lay "
            function(tw_lay_manifest template target)
                file(READ \${template} text)
                string(REPLACE \"@HOST_PATH@\" \"\${CMAKE_INSTALL_PREFIX}/${program_dir}/tidewatch-browser-host\" text \"\${text}\")
                message(STATUS \"Installing: \$ENV{DESTDIR}\${target}\")
                file(WRITE \"\$ENV{DESTDIR}\${target}\" \"\${text}\")
            endfunction()")
        install(CODE "${lay}
            tw_lay_manifest(${templates}/chromium.json.in ${chromium})
            tw_lay_manifest(${templates}/firefox.json.in ${firefox})")
        # Google Chrome's folder is under /etc/opt, where a Debian package may not put
        # files: its own component, which the package leaves out and links from its scripts.
        install(CODE "${lay}
            tw_lay_manifest(${templates}/chromium.json.in ${chrome})" COMPONENT chrome)
        list(APPEND conffiles ${chromium})
    endif()
    if(EXISTS ${CMAKE_SOURCE_DIR}/browser/extension)
        install(DIRECTORY ${CMAKE_SOURCE_DIR}/browser/extension DESTINATION share/tidewatch)
    endif()
    set(TW_BROWSER_CONFFILES ${conffiles} PARENT_SCOPE)
endfunction()
