# Windows resources of the two programs: the icon, rendered at build time from the SVG icon of the
# desktop program (rsvg-convert, then icotool of Debian's icoutils), and version information.
find_program(VAULTRIX_RSVG_CONVERT rsvg-convert)
find_program(VAULTRIX_ICOTOOL icotool)
if(NOT VAULTRIX_RSVG_CONVERT OR NOT VAULTRIX_ICOTOOL)
    message(FATAL_ERROR "rsvg-convert and icotool are needed for the Windows icon: install Debian's "
        "librsvg2-bin and icoutils (scripts/windows/build.sh does).")
endif()

set(vaultrix_ico "${PROJECT_BINARY_DIR}/packaging/windows/vaultrix.ico")
set(vaultrix_icon_svg "${PROJECT_SOURCE_DIR}/resources/icons/org.vaultrix.Vaultrix.svg")
set(vaultrix_icon_pngs)
set(vaultrix_icon_commands)
# The sizes Explorer, the taskbar and the Start menu ask for; 256 is kept as PNG inside the .ico.
foreach(size 16 20 24 32 40 48 64 256)
    set(png "${PROJECT_BINARY_DIR}/packaging/windows/icon-${size}.png")
    if(NOT size EQUAL 256)
        list(APPEND vaultrix_icon_pngs "${png}")
    endif()
    list(APPEND vaultrix_icon_commands
        COMMAND "${VAULTRIX_RSVG_CONVERT}" -w ${size} -h ${size} -o "${png}" "${vaultrix_icon_svg}")
endforeach()
add_custom_command(OUTPUT "${vaultrix_ico}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_BINARY_DIR}/packaging/windows"
    ${vaultrix_icon_commands}
    COMMAND "${VAULTRIX_ICOTOOL}" -c -o "${vaultrix_ico}" --raw=${PROJECT_BINARY_DIR}/packaging/windows/icon-256.png
        ${vaultrix_icon_pngs}
    DEPENDS "${vaultrix_icon_svg}"
    COMMENT "Rendering the Windows icon"
    VERBATIM)
add_custom_target(vaultrix_windows_icon DEPENDS "${vaultrix_ico}")

# vaultrix_windows_resources(<target> <description>): the target's icon, application manifest
# (long paths) and version information.
function(vaultrix_windows_resources target description)
    set(VAULTRIX_RC_NAME "${target}")
    set(VAULTRIX_RC_FILE "${target}.exe")
    set(VAULTRIX_RC_DESCRIPTION "${description}")
    set(VAULTRIX_ICO "${vaultrix_ico}")
    set(VAULTRIX_MANIFEST "${PROJECT_SOURCE_DIR}/packaging/windows/vaultrix.manifest")
    set(rc "${PROJECT_BINARY_DIR}/packaging/windows/${target}.rc")
    configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/vaultrix.rc.in" "${rc}" @ONLY)
    target_sources(${target} PRIVATE "${rc}")
    set_source_files_properties("${rc}" TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS "${vaultrix_ico};${VAULTRIX_MANIFEST}")
    add_dependencies(${target} vaultrix_windows_icon)
endfunction()
