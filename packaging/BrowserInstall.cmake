# The browser extension's native messaging host and the extension itself, installed when the
# tree has them. The manifests are made at install time from browser/native-host/*.json.in,
# with @HOST_PATH@ the installed host's absolute path, into the folders where the browsers
# look for system-wide hosts. Every file goes under the install prefix; with the prefix /usr
# the configuration folder is /etc, as a system install wants it, otherwise <prefix>/etc.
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
        set(lay "
            if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
                set(etc /etc)
            else()
                set(etc \${CMAKE_INSTALL_PREFIX}/etc)
            endif()
            function(tw_lay_manifest template folder)
                file(READ \${template} text)
                string(REPLACE \"@HOST_PATH@\" \"\${CMAKE_INSTALL_PREFIX}/${program_dir}/tidewatch-browser-host\" text \"\${text}\")
                set(target \"\$ENV{DESTDIR}\${folder}/${host_name}.json\")
                message(STATUS \"Installing: \${target}\")
                file(WRITE \"\${target}\" \"\${text}\")
            endfunction()")
        install(CODE "${lay}
            tw_lay_manifest(${templates}/chromium.json.in \${etc}/chromium/native-messaging-hosts)
            tw_lay_manifest(${templates}/firefox.json.in \${CMAKE_INSTALL_PREFIX}/lib/mozilla/native-messaging-hosts)")
        # Google Chrome (whose folder Brave reads too), Brave, Vivaldi and Microsoft Edge look
        # under /etc/opt, where a Debian package may not put files: a component of their own,
        # which the package leaves out and links from its scripts.
        install(CODE "${lay}
            foreach(browser chrome brave vivaldi edge)
                tw_lay_manifest(${templates}/chromium.json.in \${etc}/opt/\${browser}/native-messaging-hosts)
            endforeach()" COMPONENT etc_opt)
        list(APPEND conffiles /etc/chromium/native-messaging-hosts/${host_name}.json)
    endif()
    if(EXISTS ${CMAKE_SOURCE_DIR}/browser/extension)
        install(DIRECTORY ${CMAKE_SOURCE_DIR}/browser/extension DESTINATION share/tidewatch)
        # Debian's chromium start script loads every folder in share/chromium/extensions.
        install(CODE "
            set(folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/chromium/extensions\")
            file(MAKE_DIRECTORY \"\${folder}\")
            message(STATUS \"Installing: \${folder}/tidewatch\")
            file(CREATE_LINK ../../tidewatch/extension \"\${folder}/tidewatch\" SYMBOLIC)")
    endif()
    set(TW_BROWSER_CONFFILES ${conffiles} PARENT_SCOPE)
endfunction()
