/*
 * Copies the workspace's running applications into plain values. Each system activation value
 * becomes the three-way policy, and each display name is taken from the first field present.
 */
#include "app/process/RunningApp.h"

#include "platform/Workspace.h"

namespace wyndlark {

RunningApp::ActivationPolicy RunningApp::policyFromSystemValue(int value) {
    switch (value) {
    case 0:
        return ActivationPolicy::regular;
    case 1:
        return ActivationPolicy::accessory;
    default:
        return ActivationPolicy::prohibited;
    }
}

std::vector<RunningApp> RunningApp::running() {
    std::vector<RunningApp> apps;
    for (const auto& application : platform::Workspace::runningApplications()) {
        RunningApp app;
        app.pid = application.pid;
        app.bundleId = application.bundleIdentifier;
        // For example, no localized name, no bundle identifier and pid 512 give "pid 512". The
        // fallback string is built even when the bundle identifier is present, because value_or
        // takes its argument by value.
        app.name = application.localizedName
                       ? *application.localizedName
                       : application.bundleIdentifier.value_or(QStringLiteral("pid ") +
                                                               QString::number(application.pid));
        app.activationPolicy = policyFromSystemValue(application.activationPolicy);
        apps.push_back(std::move(app));
    }
    return apps;
}

} // namespace wyndlark
