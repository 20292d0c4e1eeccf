/*
 * Simulates audio hardware properties on top of one JSON document of the audio concern. Each
 * getter reads the whole state afresh, and a missing document gives the fresh state with only the
 * built-in speakers. It then checks an injected fault, keyed by operation and four-character
 * selector, followed by the object and the property address. Setters validate the address first
 * and change one device under the document's lock. The devices listener watches the document and
 * calls back only when the set of device ids and UIDs changes.
 */
#include "platform/AudioHardware.h"

#include "platform/PlatformRoot.h"
#include "platform/SimState.h"
#include "platform/SimStateWatcher.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <algorithm>
#include <memory>
#include <set>

namespace wyndlark::platform {

namespace {

SimState audioState(const QString& root = {}) {
    return SimState(QString::fromLatin1(AudioSystemState::kConcern),
                    root.isEmpty() ? platform::root() : root);
}

// Spells a four-character code high byte first, one character per byte; for example, 0x41424344
// gives "ABCD".
QString codeText(std::uint32_t code) {
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        text += QChar(static_cast<char16_t>((code >> shift) & 0xFF));
    }
    return text;
}

// The failure injected for one property operation, or 0.
OSStatus injected(const AudioSystemState& state, const char* operation,
                  const AudioPropertyAddress& address) {
    // Fault keys look like "get ABCD", so a fault hits every object for that operation and
    // selector.
    const auto found =
        state.faults.find(QString::fromLatin1(operation) + u' ' + codeText(address.selector));
    return found == state.faults.end() ? 0 : found->second;
}

bool isDeviceProperty(const AudioPropertyAddress& address, std::uint32_t selector,
                      std::uint32_t scope) {
    // Only element 0 is accepted, so a request for any other element ends in the unknown-property
    // error.
    return address.selector == selector && address.scope == scope && address.element == 0;
}

// Changes one device under the document's lock.
OSStatus changeDevice(AudioObjectID object, const AudioPropertyAddress& address,
                      const std::function<void(AudioDeviceRecord&)>& change) {
    OSStatus status = 0;
    const auto stored = audioState().update(
        QString::fromLatin1(AudioSystemState::kDocument), [&](QJsonObject& document) {
            // An empty document means nothing has been stored yet, so the change starts from the
            // fresh state.
            AudioSystemState state = document.isEmpty() ? AudioSystemState::fresh()
                                                        : AudioSystemState::fromJson(document);
            if ((status = injected(state, "set", address)) != 0) {
                // Returning false declines the write, so an injected set fault leaves the stored
                // devices as they were.
                return false;
            }
            AudioDeviceRecord* device = state.device(object);
            if (!device) {
                status = AudioHardware::kBadObjectError;
                return false;
            }
            change(*device);
            document = state.toJson();
            return true;
        });
    // The status is returned only when the update succeeded; otherwise the caller sees the
    // unspecified error.
    return stored ? status : AudioHardware::kUnspecifiedError;
}

// Devices are compared by id and UID together, so a change of volume, mute or name is not a change
// of the device list.
std::set<std::pair<AudioObjectID, QString>> deviceSet(const AudioSystemState& state) {
    std::set<std::pair<AudioObjectID, QString>> set;
    for (const auto& device : state.devices) {
        set.emplace(device.id, device.uid);
    }
    return set;
}

} // namespace

AudioSystemState AudioSystemState::fresh() {
    AudioSystemState state;
    // The default output names the single built-in device, so a fresh machine has a usable
    // default.
    state.defaultOutput = 1;
    state.devices.push_back(AudioDeviceRecord{1, QString::fromLatin1(kBuiltInSpeakers),
                                              QStringLiteral("MacBook Pro Speakers"), 0.5f, false});
    return state;
}

AudioSystemState AudioSystemState::fromJson(const QJsonObject& document) {
    AudioSystemState state;
    // A missing default reads as 0, and since no device keeps id 0, the default-output query then
    // reports 0.
    state.defaultOutput =
        static_cast<AudioObjectID>(document.value(QStringLiteral("default")).toInteger());
    for (const QJsonValue entry : document.value(QStringLiteral("devices")).toArray()) {
        const QJsonObject object = entry.toObject();
        AudioDeviceRecord device;
        device.id = static_cast<AudioObjectID>(object.value(QStringLiteral("id")).toInteger());
        device.uid = object.value(QStringLiteral("uid")).toString();
        // The name is kept only when it is stored as a string; without it, the name property is
        // unknown rather than empty.
        if (const QJsonValue name = object.value(QStringLiteral("name")); name.isString()) {
            device.name = name.toString();
        }
        device.volume = static_cast<float>(object.value(QStringLiteral("volume")).toDouble());
        device.muted = object.value(QStringLiteral("muted")).toBool();
        // Entries without an id read as 0 and are dropped, which keeps 0 from ever naming a
        // device.
        if (device.id != 0) {
            state.devices.push_back(std::move(device));
        }
    }
    const QJsonObject faults = document.value(QStringLiteral("faults")).toObject();
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        // A fault stored as something other than an integer reads as 0, which `injected` treats as
        // no fault.
        state.faults[it.key()] = static_cast<OSStatus>(it.value().toInteger());
    }
    return state;
}

QJsonObject AudioSystemState::toJson() const {
    QJsonArray list;
    for (const auto& device : devices) {
        QJsonObject object{{QStringLiteral("id"), static_cast<qint64>(device.id)},
                           {QStringLiteral("uid"), device.uid},
                           {QStringLiteral("volume"), static_cast<double>(device.volume)},
                           {QStringLiteral("muted"), device.muted}};
        if (device.name) {
            object.insert(QStringLiteral("name"), *device.name);
        }
        list.append(object);
    }
    QJsonObject faultList;
    for (const auto& [operation, status] : faults) {
        faultList.insert(operation, status);
    }
    return {{QStringLiteral("default"), static_cast<qint64>(defaultOutput)},
            {QStringLiteral("devices"), list},
            {QStringLiteral("faults"), faultList}};
}

std::expected<AudioSystemState, QString> AudioSystemState::read(const QString& root) {
    const auto document = audioState(root).read(QString::fromLatin1(kDocument));
    if (!document) {
        return std::unexpected(document.error());
    }
    // A missing document reads as the fresh machine, while a failed read is passed on as an error.
    return *document ? fromJson(**document) : fresh();
}

AudioDeviceRecord* AudioSystemState::device(AudioObjectID id) {
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [id](const AudioDeviceRecord& d) { return d.id == id; });
    return found == devices.end() ? nullptr : &*found;
}

const AudioDeviceRecord* AudioSystemState::device(AudioObjectID id) const {
    // Shares the search with the non-const overload and hands back only a const pointer, so
    // nothing is changed through it.
    return const_cast<AudioSystemState*>(this)->device(id);
}

OSStatus AudioHardware::getDeviceID(AudioObjectID object, const AudioPropertyAddress& address,
                                    const QString* qualifier, AudioObjectID& out) {
    const auto read = AudioSystemState::read();
    if (!read) {
        return kUnspecifiedError;
    }
    const AudioSystemState& state = *read;
    // Unlike the device getters, this one checks the object before injected faults; an unreadable
    // state still gives the unspecified error even for a wrong object.
    if (object != kSystemObject) {
        return kBadObjectError;
    }
    if (const OSStatus fault = injected(state, "get", address); fault != 0) {
        return fault;
    }
    if (isDeviceProperty(address, kDefaultOutputDevice, kScopeGlobal)) {
        // A default that names no existing device reads as 0 with success, not as an error.
        out = state.device(state.defaultOutput) ? state.defaultOutput : 0;
        return 0;
    }
    // Without a qualifier, the translation is not tried and the address counts as unknown.
    if (isDeviceProperty(address, kTranslateUIDToDevice, kScopeGlobal) && qualifier) {
        out = 0;
        // The scan never stops early, so when two devices share a UID the last one wins; an
        // unknown UID leaves 0.
        for (const auto& device : state.devices) {
            if (device.uid == *qualifier) {
                out = device.id;
            }
        }
        return 0;
    }
    return kUnknownPropertyError;
}

OSStatus AudioHardware::getFloat(AudioObjectID object, const AudioPropertyAddress& address,
                                 float& out) {
    const auto read = AudioSystemState::read();
    if (!read) {
        return kUnspecifiedError;
    }
    const AudioSystemState& state = *read;
    // Faults are checked before the device lookup, so an injected get fault hides a bad object.
    if (const OSStatus fault = injected(state, "get", address); fault != 0) {
        return fault;
    }
    const AudioDeviceRecord* device = state.device(object);
    if (!device) {
        return kBadObjectError;
    }
    if (!isDeviceProperty(address, kVirtualMainVolume, kScopeOutput)) {
        return kUnknownPropertyError;
    }
    out = device->volume;
    return 0;
}

OSStatus AudioHardware::setFloat(AudioObjectID object, const AudioPropertyAddress& address,
                                 float value) {
    // The address is checked before anything is read, so an unsupported property never touches the
    // document; injected set faults are checked inside `changeDevice`.
    if (!isDeviceProperty(address, kVirtualMainVolume, kScopeOutput)) {
        return kUnknownPropertyError;
    }
    return changeDevice(object, address, [value](AudioDeviceRecord& device) {
        // Out-of-range values are clamped: 1.5 stores 1.0 and -0.2 stores 0.0.
        device.volume = std::clamp(value, 0.0f, 1.0f);
    });
}

OSStatus AudioHardware::getUInt32(AudioObjectID object, const AudioPropertyAddress& address,
                                  std::uint32_t& out) {
    const auto read = AudioSystemState::read();
    if (!read) {
        return kUnspecifiedError;
    }
    const AudioSystemState& state = *read;
    if (const OSStatus fault = injected(state, "get", address); fault != 0) {
        return fault;
    }
    const AudioDeviceRecord* device = state.device(object);
    if (!device) {
        return kBadObjectError;
    }
    if (!isDeviceProperty(address, kMute, kScopeOutput)) {
        return kUnknownPropertyError;
    }
    out = device->muted ? 1 : 0;
    return 0;
}

OSStatus AudioHardware::setUInt32(AudioObjectID object, const AudioPropertyAddress& address,
                                  std::uint32_t value) {
    if (!isDeviceProperty(address, kMute, kScopeOutput)) {
        return kUnknownPropertyError;
    }
    // Any non-zero value mutes; for example, 2 stores muted and reads back as 1.
    return changeDevice(object, address,
                        [value](AudioDeviceRecord& device) { device.muted = value != 0; });
}

OSStatus AudioHardware::getString(AudioObjectID object, const AudioPropertyAddress& address,
                                  std::optional<QString>& out) {
    const auto read = AudioSystemState::read();
    if (!read) {
        return kUnspecifiedError;
    }
    const AudioSystemState& state = *read;
    if (const OSStatus fault = injected(state, "get", address); fault != 0) {
        return fault;
    }
    const AudioDeviceRecord* device = state.device(object);
    if (!device) {
        return kBadObjectError;
    }
    if (isDeviceProperty(address, kDeviceUID, kScopeGlobal)) {
        // An empty stored UID reads as an absent string, with success.
        out = device->uid.isEmpty() ? std::nullopt : std::optional<QString>(device->uid);
        return 0;
    }
    if (isDeviceProperty(address, kObjectName, kScopeGlobal)) {
        // A device without a stored name gives the unknown-property error rather than an empty
        // name.
        if (!device->name) {
            return kUnknownPropertyError;
        }
        out = device->name;
        return 0;
    }
    return kUnknownPropertyError;
}

OSStatus AudioHardware::addDevicesListener(AudioObjectID object,
                                           const AudioPropertyAddress& address,
                                           std::function<void()> listener) {
    // The root is fixed here, so the watcher and every later re-read use the machine the listener
    // was added on.
    const QString root = platform::root();
    const auto read = AudioSystemState::read(root);
    if (!read) {
        return kUnspecifiedError;
    }
    const AudioSystemState& state = *read;
    if (object != kSystemObject) {
        return kBadObjectError;
    }
    if (const OSStatus fault = injected(state, "listen", address); fault != 0) {
        return fault;
    }
    // An empty listener is refused with the same error as an unsupported address.
    if (!isDeviceProperty(address, kDevices, kScopeGlobal) || !listener) {
        return kUnknownPropertyError;
    }
    // Owned by the application object: it lives as long as the process's event loop can run.
    auto* watcher = new SimStateWatcher(audioState(root), QCoreApplication::instance());
    // A watcher that cannot start is deleted at once, and no listener is installed.
    if (!watcher->start()) {
        delete watcher;
        return kUnspecifiedError;
    }
    // The device set at registration is the baseline; it is shared so that each call can move it
    // forward for the next comparison.
    auto known = std::make_shared<std::set<std::pair<AudioObjectID, QString>>>(deviceSet(state));
    QObject::connect(watcher, &SimStateWatcher::changed, watcher,
                     [root, known, listener = std::move(listener)](const QString& name) {
                         // Other documents of the same concern change too, but only the audio
                         // document is compared.
                         if (name != QLatin1String(AudioSystemState::kDocument)) {
                             return;
                         }
                         // A state that cannot be read says nothing of the devices.
                         const auto state = AudioSystemState::read(root);
                         if (!state) {
                             return;
                         }
                         auto now = deviceSet(*state);
                         // A write that keeps the same ids and UIDs, such as a volume change, does
                         // not call the listener.
                         if (now != *known) {
                             *known = std::move(now);
                             listener();
                         }
                     });
    return 0;
}

} // namespace wyndlark::platform
