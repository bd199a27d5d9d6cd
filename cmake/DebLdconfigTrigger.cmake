# Run by cpack after it built the .debs (CPACK_POST_BUILD_SCRIPTS). CPack adds postinst and
# postrm scripts that only call ldconfig for the libraries in /usr/lib; dpkg's ldconfig
# trigger does that without maintainer scripts, so the scripts are replaced by it.
find_program(DPKG_DEB dpkg-deb REQUIRED)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "\\.deb$")
        continue()
    endif()
    set(tree ${package}.tree)
    file(REMOVE_RECURSE ${tree})
    execute_process(COMMAND ${DPKG_DEB} --raw-extract ${package} ${tree} COMMAND_ERROR_IS_FATAL ANY)
    set(had_ldconfig FALSE)
    foreach(script postinst postrm)
        if(EXISTS ${tree}/DEBIAN/${script})
            file(READ ${tree}/DEBIAN/${script} text)
            # Only CPack's own script goes: it holds nothing but the ldconfig call.
            set(condition "if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then")
            string(REGEX REPLACE "#[^\n]*\n|set -e|${condition}|ldconfig|fi|[ \t\n]" "" rest
                "${text}")
            if(NOT rest STREQUAL "")
                message(FATAL_ERROR "${script} of ${package} does more than ldconfig:\n${text}")
            endif()
            file(REMOVE ${tree}/DEBIAN/${script})
            set(had_ldconfig TRUE)
        endif()
    endforeach()
    # Only a package with libraries in the loader's folders needs the cache renewed.
    if(had_ldconfig)
        file(WRITE ${tree}/DEBIAN/triggers "activate-noawait ldconfig\n")
    endif()
    execute_process(COMMAND ${DPKG_DEB} --root-owner-group --build ${tree} ${package}
        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE ${tree})
endforeach()
