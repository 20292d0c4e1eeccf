# The backstop agent's part of the bundle: its recovery script in Contents/Resources and the tool
# through which the script reads and edits the state files, both sealed by the bundle's signature.

wyndlark_executable(WyndlarkRecovery SOURCES recovery/main.cpp LIBS wyndlark_modes
                    OUTPUT_DIR "${WYNDLARK_BUNDLE_MACOS}")

set(wyndlark_backstop_script "${WYNDLARK_BUNDLE_RESOURCES}/backstop.sh")
add_custom_command(OUTPUT "${wyndlark_backstop_script}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${WYNDLARK_BUNDLE_RESOURCES}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${CMAKE_CURRENT_LIST_DIR}/backstop.sh"
            "${wyndlark_backstop_script}"
    DEPENDS "${CMAKE_CURRENT_LIST_DIR}/backstop.sh"
    COMMENT "Copying backstop.sh into Wyndlark.app"
    VERBATIM)
add_custom_target(wyndlark_backstop_script ALL DEPENDS "${wyndlark_backstop_script}")

# Both must be in place before the bundle is sealed.
add_dependencies(wyndlark_bundle_signature WyndlarkRecovery wyndlark_backstop_script)
