# Everything `cmake --install` and the package put on a system, in one place: programs,
# the two C libraries with their headers and pkg-config files, the desktop integration,
# the manual pages, pelrinctl's bash completion, the systemd user unit and the documents.

set(PELRIN_APP_ID cn.pelrin.pelrin)
set(PELRIN_HOMEPAGE ${PROJECT_HOMEPAGE_URL})

# pelrin_install_configured(<template> <destination> [PROGRAM]): fills @PELRIN_PREFIX@ and
# the @PELRIN_*DIR@ folders of <template> with the prefix given at install time (which is
# not the configured one when CPack or `cmake --install --prefix` chooses it), then
# installs the result under its name without the .in.
set(PELRIN_INSTALL_TIME_DIR ${CMAKE_BINARY_DIR}/install-time)
function(pelrin_install_configured template destination)
    cmake_parse_arguments(ARG "PROGRAM" "" "" ${ARGN})
    get_filename_component(name ${template} NAME)
    string(REGEX REPLACE "\\.in$" "" name ${name})
    set(output ${PELRIN_INSTALL_TIME_DIR}/${name})
    install(CODE "
        set(PELRIN_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
        set(PELRIN_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
        set(PELRIN_LIBDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}\")
        set(PELRIN_LIBEXECDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}\")
        set(PELRIN_INCLUDEDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_INCLUDEDIR}\")
        set(PELRIN_VERSION \"${PROJECT_VERSION}\")
        set(PELRIN_SETTING_SOVERSION \"${PELRIN_SETTING_SOVERSION}\")
        set(PELRIN_VSPDCTL_SOVERSION \"${PELRIN_VSPDCTL_SOVERSION}\")
        configure_file(\"${template}\" \"${output}\" @ONLY)
    ")
    if(ARG_PROGRAM)
        install(PROGRAMS ${output} DESTINATION ${destination})
    else()
        install(FILES ${output} DESTINATION ${destination})
    endif()
endfunction()

# Programs, found by each other through their relative places (core/InstallLayout.h).
set(PELRIN_PROGRAMS com2tcp convsim vspbusd pelrinctl)
if(TARGET pelrin)
    list(APPEND PELRIN_PROGRAMS pelrin vsbsetup)
endif()
install(TARGETS ${PELRIN_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The programs that link libsetting load the one of their own prefix, wherever it lies.
foreach(program pelrinctl pelrin)
    if(TARGET ${program})
        set_target_properties(${program} PROPERTIES
            INSTALL_RPATH "$ORIGIN/${PELRIN_LIBDIR_FROM_BINDIR}")
    endif()
endforeach()
# pelrinctl's bash completion, where bash-completion loads it on demand.
install(FILES ${CMAKE_SOURCE_DIR}/dist/completion/pelrinctl
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# The two C libraries: versioned files with their SONAME link, the development link,
# public headers under include/pelrin/ and a pkg-config file each.
install(TARGETS setting vspdctl LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_SOURCE_DIR}/platform/setting/setting.h
    ${CMAKE_SOURCE_DIR}/platform/vspd/vspdctl.h ${CMAKE_SOURCE_DIR}/platform/vspd/vspdport.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/pelrin)
pelrin_install_configured(${CMAKE_SOURCE_DIR}/dist/pkgconfig/pelrin-setting.pc.in
    ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
pelrin_install_configured(${CMAKE_SOURCE_DIR}/dist/pkgconfig/pelrin-vspdctl.pc.in
    ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The pair daemon as a systemd user service of the installed program, and the template of
# the bridge services (pelrin-bridge@COM5.service: pelrinctl bridge run COM5).
pelrin_install_configured(${CMAKE_SOURCE_DIR}/dist/systemd/vspbusd.service.in
    ${PELRIN_INSTALL_USERUNITDIR})
pelrin_install_configured(${CMAKE_SOURCE_DIR}/dist/systemd/pelrin-bridge@.service.in
    ${PELRIN_INSTALL_USERUNITDIR})

# Manual pages, compressed as Debian ships them.
set(PELRIN_MAN_PAGES com2tcp.1 convsim.1 vspbusd.1 pelrinctl.1)
if(TARGET pelrin)
    list(APPEND PELRIN_MAN_PAGES pelrin.1 vsbsetup.1)
endif()
find_program(PELRIN_GZIP gzip REQUIRED)
set(compressed_pages "")
foreach(page ${PELRIN_MAN_PAGES})
    set(source ${CMAKE_SOURCE_DIR}/dist/man/${page})
    set(output ${CMAKE_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
        COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" ${PELRIN_GZIP} ${source} ${output}
        DEPENDS ${source} VERBATIM)
    list(APPEND compressed_pages ${output})
endforeach()
add_custom_target(pelrin_man_pages ALL DEPENDS ${compressed_pages})
install(FILES ${compressed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Documents: the Debian names (copyright, changelog.gz) so the package needs no copies.
# The changelog's newest entry is the version being built.
file(STRINGS ${CMAKE_SOURCE_DIR}/CHANGELOG newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^pelrin \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "CHANGELOG starts with \"${newest}\", not version ${PROJECT_VERSION}")
endif()
set(changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${changelog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
    COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" ${PELRIN_GZIP} ${CMAKE_SOURCE_DIR}/CHANGELOG
        ${changelog}
    DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG VERBATIM)
add_custom_target(pelrin_changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/cli.md
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/dist/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(NOT TARGET pelrin)
    return()
endif()

# Desktop integration: the entry (through a launcher that starts the window in the user's
# data folder), the icons in the sizes desktops ask for, and the AppStream metainfo.
pelrin_install_configured(${CMAKE_SOURCE_DIR}/dist/desktop/pelrin-desktop.in
    ${CMAKE_INSTALL_LIBEXECDIR}/pelrin PROGRAM)
pelrin_install_configured(${CMAKE_SOURCE_DIR}/dist/desktop/${PELRIN_APP_ID}.desktop.in
    ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${CMAKE_SOURCE_DIR}/dist/desktop/${PELRIN_APP_ID}.metainfo.xml.in
    ${CMAKE_BINARY_DIR}/dist/${PELRIN_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/dist/${PELRIN_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

find_program(PELRIN_RSVG_CONVERT rsvg-convert REQUIRED)
set(PELRIN_ICON_SVG ${CMAKE_SOURCE_DIR}/resources/icons/128.svg)
set(rendered_icons "")
foreach(size 16 22 24 32 48 64 128 256)
    set(folder ${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/apps)
    add_custom_command(OUTPUT ${folder}/pelrin.png
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND ${PELRIN_RSVG_CONVERT} --width ${size} --height ${size} --output
            ${folder}/pelrin.png ${PELRIN_ICON_SVG}
        DEPENDS ${PELRIN_ICON_SVG} VERBATIM)
    list(APPEND rendered_icons ${folder}/pelrin.png)
    install(FILES ${folder}/pelrin.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(pelrin_icons ALL DEPENDS ${rendered_icons})
install(FILES ${PELRIN_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
    RENAME pelrin.svg)
