# The helper daemon's part of the bundle: its launchd property list, and the simulated signatures
# of the daemon and of the whole bundle.

set(WYNDLARK_HELPER_SERVICE "${WYNDLARK_BUNDLE_IDENTIFIER}.helper")
configure_file("${CMAKE_CURRENT_LIST_DIR}/HelperDaemon.plist.in"
               "${WYNDLARK_BUNDLE_DIR}/Contents/Library/LaunchDaemons/${WYNDLARK_HELPER_SERVICE}.plist"
               @ONLY)

# Signing seals every file of the bundle, so it runs after both executables are built, on every
# build. A target that writes into the bundle at build time must become a dependency of this one.
set(wyndlark_codesign "${WYNDLARK_TOOLS_DIR}/stand-ins/usr/bin/codesign")
set(wyndlark_identity "Developer ID Application: Wyndlark (${WYNDLARK_TEAM_IDENTIFIER})")
add_custom_target(wyndlark_bundle_signature ALL
    COMMAND "${wyndlark_codesign}" --force --sign "${wyndlark_identity}"
            --identifier "${WYNDLARK_HELPER_SERVICE}" "${WYNDLARK_BUNDLE_MACOS}/WyndlarkHelper"
    COMMAND "${wyndlark_codesign}" --force --sign "${wyndlark_identity}" "${WYNDLARK_BUNDLE_DIR}"
    COMMENT "Signing Wyndlark.app (simulated signature)"
    VERBATIM)
add_dependencies(wyndlark_bundle_signature Wyndlark WyndlarkHelper standin_codesign)
