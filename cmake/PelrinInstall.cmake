# Everything `cmake --install` and the packages put on a system, in one place. Each file
# belongs to a component, and each component is a Debian package (cmake/PelrinPackage.cmake):
#   headless  pelrin-headless: vspbusd, com2tcp, pelrinctl, vsbsetup, the user units, the
#             bash completion, their manual pages and the installed README (no Qt)
#   window    pelrin: the desktop program, vsbsetup's message box, the desktop integration
#   setting   libpelrin-setting1, vspdctl libpelrin-vspdctl1: one package per SONAME
#   dev       libpelrin-dev: headers, the .so links and the pkg-config files
#   emulator  pelrin-convsim: the device emulator and its manual page

# The package of each component.
set(PELRIN_PACKAGE_headless pelrin-headless)
set(PELRIN_PACKAGE_window pelrin)
set(PELRIN_PACKAGE_setting libpelrin-setting${PELRIN_SETTING_SOVERSION})
set(PELRIN_PACKAGE_vspdctl libpelrin-vspdctl${PELRIN_VSPDCTL_SOVERSION})
set(PELRIN_PACKAGE_dev libpelrin-dev)
set(PELRIN_PACKAGE_emulator pelrin-convsim)
set(PELRIN_COMPONENTS headless setting vspdctl dev emulator)
if(TARGET pelrin)
    list(APPEND PELRIN_COMPONENTS window)
endif()

set(PELRIN_APP_ID cn.pelrin.pelrin)

# pelrin_install_configured(<template> <destination> <component> [PROGRAM]): fills @PELRIN_PREFIX@ and
# the @PELRIN_*DIR@ folders of <template> with the prefix given at install time (which is
# not the configured one when CPack or `cmake --install --prefix` chooses it), then
# installs the result under its name without the .in.
set(PELRIN_INSTALL_TIME_DIR ${CMAKE_BINARY_DIR}/install-time)
function(pelrin_install_configured template destination component)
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
    " COMPONENT ${component})
    if(ARG_PROGRAM)
        install(PROGRAMS ${output} DESTINATION ${destination} COMPONENT ${component})
    else()
        install(FILES ${output} DESTINATION ${destination} COMPONENT ${component})
    endif()
endfunction()

# Programs, found by each other through their relative places (core/InstallLayout.h).
install(TARGETS com2tcp vspbusd pelrinctl vsbsetup RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    COMPONENT headless)
install(TARGETS convsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT emulator)
if(TARGET pelrin)
    install(TARGETS pelrin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT window)
    install(TARGETS vsbsetup-dialog RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/pelrin
        COMPONENT window)
endif()
# The programs that link libpelrin-setting load the one of their own prefix, wherever it lies.
foreach(program pelrinctl pelrin)
    if(TARGET ${program})
        set_target_properties(${program} PROPERTIES
            INSTALL_RPATH "$ORIGIN/${PELRIN_LIBDIR_FROM_BINDIR}")
    endif()
endforeach()
# pelrinctl's bash completion, where bash-completion loads it on demand.
install(FILES ${CMAKE_SOURCE_DIR}/dist/completion/pelrinctl
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT headless)

# The two C libraries: versioned files with their SONAME link, the development link,
# public headers under include/pelrin/ and a pkg-config file each.
install(TARGETS setting LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT setting
    NAMELINK_COMPONENT dev)
install(TARGETS vspdctl LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT vspdctl
    NAMELINK_COMPONENT dev)
install(FILES ${CMAKE_SOURCE_DIR}/platform/setting/setting.h
    ${CMAKE_SOURCE_DIR}/platform/vspd/vspdctl.h ${CMAKE_SOURCE_DIR}/platform/vspd/vspdport.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/pelrin COMPONENT dev)
pelrin_install_configured(${CMAKE_SOURCE_DIR}/dist/pkgconfig/pelrin-setting.pc.in
    ${CMAKE_INSTALL_LIBDIR}/pkgconfig dev)
pelrin_install_configured(${CMAKE_SOURCE_DIR}/dist/pkgconfig/pelrin-vspdctl.pc.in
    ${CMAKE_INSTALL_LIBDIR}/pkgconfig dev)

# The pair daemon as a systemd user service of the installed program, and the template of
# the bridge services (pelrin-bridge@COM5.service: pelrinctl bridge run COM5).
pelrin_install_configured(${CMAKE_SOURCE_DIR}/dist/systemd/vspbusd.service.in
    ${PELRIN_INSTALL_USERUNITDIR} headless)
pelrin_install_configured(${CMAKE_SOURCE_DIR}/dist/systemd/pelrin-bridge@.service.in
    ${PELRIN_INSTALL_USERUNITDIR} headless)

# Manual pages, compressed as Debian ships them, each in its program's package.
set(PELRIN_MAN_PAGES com2tcp.1:headless vspbusd.1:headless pelrinctl.1:headless
    vsbsetup.1:headless convsim.1:emulator)
if(TARGET pelrin)
    list(APPEND PELRIN_MAN_PAGES pelrin.1:window)
endif()
find_program(PELRIN_GZIP gzip REQUIRED)
set(compressed_pages "")
foreach(entry ${PELRIN_MAN_PAGES})
    string(REPLACE ":" ";" entry ${entry})
    list(GET entry 0 page)
    list(GET entry 1 component)
    set(source ${CMAKE_SOURCE_DIR}/dist/man/${page})
    set(output ${CMAKE_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
        COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" ${PELRIN_GZIP} ${source} ${output}
        DEPENDS ${source} VERBATIM)
    list(APPEND compressed_pages ${output})
    install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endforeach()
add_custom_target(pelrin_man_pages ALL DEPENDS ${compressed_pages})

# Documents: the Debian names (copyright, changelog.gz) in every package's folder, so no
# package needs another's. The changelog's newest entry is the version being built.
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
foreach(component ${PELRIN_COMPONENTS})
    install(FILES ${changelog} ${CMAKE_SOURCE_DIR}/dist/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${PELRIN_PACKAGE_${component}}
        COMPONENT ${component})
endforeach()
# The README of the installed commands, and pelrinctl's guide, with the headless programs.
install(FILES ${CMAKE_SOURCE_DIR}/dist/README ${CMAKE_SOURCE_DIR}/docs/cli.md
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${PELRIN_PACKAGE_headless} COMPONENT headless)

if(NOT TARGET pelrin)
    return()
endif()

# Desktop integration: the entry (through a launcher that starts the window in the user's
# data folder), the icons in the sizes desktops ask for, and the AppStream metainfo.
pelrin_install_configured(${CMAKE_SOURCE_DIR}/dist/desktop/pelrin-desktop.in
    ${CMAKE_INSTALL_LIBEXECDIR}/pelrin window PROGRAM)
pelrin_install_configured(${CMAKE_SOURCE_DIR}/dist/desktop/${PELRIN_APP_ID}.desktop.in
    ${CMAKE_INSTALL_DATADIR}/applications window)
configure_file(${CMAKE_SOURCE_DIR}/dist/desktop/${PELRIN_APP_ID}.metainfo.xml.in
    ${CMAKE_BINARY_DIR}/dist/${PELRIN_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/dist/${PELRIN_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT window)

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
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT window)
endforeach()
add_custom_target(pelrin_icons ALL DEPENDS ${rendered_icons})
install(FILES ${PELRIN_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
    RENAME pelrin.svg COMPONENT window)
