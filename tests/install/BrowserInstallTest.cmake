# The browser install rules on a stand-in tree: a host target and an extension folder with
# small templates, made here in WORK_DIR. Installed under DESTDIR with prefix /usr, the host
# goes into the program folder, each browser's folder gets a manifest that names the installed
# host, the extension's files go under share/tidewatch and Debian's Chromium finds them in
# share/chromium/extensions; the package's part leaves the folders under /etc/opt out. With
# another prefix every file lands under it. A tree without them installs none of it.
# Usage: cmake -DMODULE=<BrowserInstall.cmake> -DWORK_DIR=<dir> -DGENERATOR=<gen> -P BrowserInstallTest.cmake
# check(<message> <condition...>)
function(check message)
    if(NOT (${ARGN}))
        message(FATAL_ERROR "${message}")
    endif()
endfunction()

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${ARGN} failed (${rc}):\n${out}")
    endif()
endfunction()

# Configures, builds and installs the stand-in project in `tree` into `root` (component optional).
function(install_tree tree root)
    run(${CMAKE_COMMAND} -S ${tree} -B ${tree}/build -G ${GENERATOR})
    run(${CMAKE_COMMAND} --build ${tree}/build)
    run(${CMAKE_COMMAND} -E env DESTDIR=${root} ${CMAKE_COMMAND} --install ${tree}/build --prefix /usr ${ARGN})
endfunction()

# check_manifests(<root> <prefix> <etc>): each browser's manifest under root, naming the host
# of the prefix's program folder, made from the template for its browser.
function(check_manifests root prefix etc)
    set(host ${prefix}/lib/tidewatch/tidewatch-browser-host)
    check("the host is not in the program folder" EXISTS ${root}${host})
    foreach(manifest
            "${etc}/chromium/native-messaging-hosts|allowed_origins"
            "${etc}/opt/chrome/native-messaging-hosts|allowed_origins"
            "${etc}/opt/brave/native-messaging-hosts|allowed_origins"
            "${etc}/opt/vivaldi/native-messaging-hosts|allowed_origins"
            "${etc}/opt/edge/native-messaging-hosts|allowed_origins"
            "${prefix}/lib/mozilla/native-messaging-hosts|allowed_extensions")
        string(REPLACE "|" ";" parts "${manifest}")
        list(GET parts 0 path)
        list(GET parts 1 kind)
        set(path ${path}/tidewatch_relay.json)
        check("no manifest ${path}" EXISTS ${root}${path})
        file(READ ${root}${path} text)
        string(FIND "${text}" "\"path\": \"${host}\"" at)
        check("${path} does not name the installed host: ${text}" NOT at EQUAL -1)
        string(FIND "${text}" "${kind}" at)
        check("${path} is not made from the template for its browser: ${text}" NOT at EQUAL -1)
    endforeach()
    file(READ_SYMLINK ${root}${prefix}/share/chromium/extensions/tidewatch link)
    check("Debian's Chromium does not find the extension: ${link}" link STREQUAL "../../tidewatch/extension")
    check("the link to the extension leads nowhere" EXISTS ${root}${prefix}/share/chromium/extensions/tidewatch/manifest.json)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(tree ${WORK_DIR}/with-browser)
file(WRITE ${tree}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(StandIn C)
add_executable(tidewatch-browser-host host.c)
include(${MODULE})
tw_install_browser(lib/tidewatch)
file(WRITE \${CMAKE_BINARY_DIR}/conffiles \"\${TW_BROWSER_CONFFILES}\")
")
file(WRITE ${tree}/host.c "int main(void) { return 0; }\n")
file(WRITE ${tree}/browser/native-host/chromium.json.in "{\"name\": \"tidewatch_relay\", \"path\": \"@HOST_PATH@\", \"allowed_origins\": []}\n")
file(WRITE ${tree}/browser/native-host/firefox.json.in "{\"name\": \"tidewatch_relay\", \"path\": \"@HOST_PATH@\", \"allowed_extensions\": []}\n")
file(WRITE ${tree}/browser/extension/manifest.json "{\"manifest_version\": 3}\n")
file(WRITE ${tree}/browser/extension/lib/rules.js "export const v = 1;\n")

set(root ${WORK_DIR}/root)
install_tree(${tree} ${root})
check_manifests(${root} /usr /etc)
foreach(file manifest.json lib/rules.js)
    file(READ ${tree}/browser/extension/${file} source)
    set(installed "<missing>")
    if(EXISTS ${root}/usr/share/tidewatch/extension/${file})
        file(READ ${root}/usr/share/tidewatch/extension/${file} installed)
    endif()
    check("the extension's ${file} is not under share/tidewatch/extension" installed STREQUAL source)
endforeach()
file(READ ${tree}/build/conffiles conffiles)
check("conffiles: ${conffiles}" conffiles STREQUAL "/etc/chromium/native-messaging-hosts/tidewatch_relay.json")

# What the package gets.
set(packaged ${WORK_DIR}/packaged)
run(${CMAKE_COMMAND} -E env DESTDIR=${packaged} ${CMAKE_COMMAND} --install ${tree}/build --prefix /usr --component Unspecified)
check("the package lacks Chromium's manifest" EXISTS ${packaged}/etc/chromium/native-messaging-hosts/tidewatch_relay.json)
check("the package carries files under /etc/opt" NOT EXISTS ${packaged}/etc/opt)

# Another prefix: every file under it, none elsewhere (DESTDIR catches a stray one).
set(elsewhere ${WORK_DIR}/elsewhere)
run(${CMAKE_COMMAND} -E env DESTDIR=${elsewhere} ${CMAKE_COMMAND} --install ${tree}/build --prefix /opt/tw)
check_manifests(${elsewhere} /opt/tw /opt/tw/etc)
file(GLOB_RECURSE everything LIST_DIRECTORIES false RELATIVE ${elsewhere} ${elsewhere}/*)
check("nothing installed with another prefix" everything)
foreach(file ${everything})
    string(FIND "${file}" "opt/tw/" at)
    check("installed outside the prefix: ${file}" at EQUAL 0)
endforeach()

# A tree without the host and the extension.
set(bare ${WORK_DIR}/without-browser)
file(WRITE ${bare}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(StandIn NONE)
include(${MODULE})
tw_install_browser(lib/tidewatch)
")
install_tree(${bare} ${WORK_DIR}/bare-root)
check("a tree without the browser parts installed some: ${WORK_DIR}/bare-root" NOT EXISTS ${WORK_DIR}/bare-root)
file(REMOVE_RECURSE ${WORK_DIR})
