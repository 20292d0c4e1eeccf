/*
 * Answers the Automation permission check, the application lookup and the hidden launch from the
 * simulated Messages state under the platform root. Each call first turns away every bundle id but
 * Messages. determinePermission goes through MessagesApp::update, so that an answer given at the
 * prompt is stored. applicationLocation only reads the state, and openHidden reads it and then
 * writes the running flag once the launch delay has passed.
 */
#include "platform/AutomationTarget.h"

#include "platform/MessagesApp.h"
#include "platform/PlatformRoot.h"

#include <chrono>
#include <thread>

namespace wyndlark::platform {

namespace {

const QString kMessages = QStringLiteral("com.apple.MobileSMS");

} // namespace

std::int32_t AutomationTarget::determinePermission(const QString& bundleId, bool ask) {
    if (bundleId != kMessages) {
        return kNoSuchApplication;
    }
    std::int32_t answer = kNoError;
    if (!MessagesApp::update(root(), [&](MessagesApp& app) {
            if (!app.installed || !app.running) {
                answer = kProcessNotFound;
                return;
            }
            // Only an undetermined answer is asked. With promptAllows it becomes granted and gives
            // 0, otherwise denied and -1743; without `ask` it stays undetermined and gives -1744.
            if (app.automation == MessagesApp::Automation::notDetermined && ask) {
                app.automation = app.promptAllows ? MessagesApp::Automation::granted
                                                  : MessagesApp::Automation::denied;
            }
            switch (app.automation) {
            case MessagesApp::Automation::granted:
                answer = kNoError;
                break;
            case MessagesApp::Automation::denied:
                answer = kNotPermitted;
                break;
            case MessagesApp::Automation::notDetermined:
                answer = kWouldRequireConsent;
                break;
            }
        })) {
        // An update that fails counts as Messages not found, the same as an app that is missing or
        // not running.
        return kProcessNotFound;
    }
    return answer;
}

std::optional<QString> AutomationTarget::applicationLocation(const QString& bundleId) {
    if (bundleId != kMessages) {
        return std::nullopt;
    }
    const auto app = MessagesApp::read(root());
    if (!app || !app->installed) {
        return std::nullopt;
    }
    return path(QStringLiteral("/System/Applications/Messages.app"));
}

bool AutomationTarget::openHidden(const QString& bundleId) {
    if (bundleId != kMessages) {
        return false;
    }
    const auto app = MessagesApp::read(root());
    if (!app || !app->installed) {
        return false;
    }
    if (!app->running) {
        std::this_thread::sleep_for(std::chrono::duration<double>(app->launchDelay));
        return MessagesApp::update(root(), [](MessagesApp& state) { state.running = true; })
            .has_value();
    }
    return true;
}

} // namespace wyndlark::platform
