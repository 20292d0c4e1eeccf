#pragma once

#include <QJsonObject>
#include <QString>
#include <expected>
#include <functional>
#include <optional>
#include <vector>

namespace wyndlark::platform {

// One concern of the simulated machine (the lid, audio, displays, Wi-Fi ...): JSON documents
// named "<something>.json" in the folder <root>/sim/<concern>/. Every write replaces its file
// atomically, so a reader never sees half a document and a watcher of the folder sees exactly one
// change per write. Stateless; any thread.
class SimState {
public:
    // `root` is the platform root (platform::root() by default).
    explicit SimState(QString concern, QString root = {});

    [[nodiscard]] const QString& concern() const { return m_concern; }
    [[nodiscard]] QString folder() const;
    [[nodiscard]] QString file(const QString& name) const;

    // The document in `name`, absent when there is no such file, it is not a regular file or it
    // does not hold a JSON object. It never waits for a writer.
    [[nodiscard]] std::optional<QJsonObject> read(const QString& name) const;
    // Replaces `name` (which ends in ".json") with `document`, creating the folder when needed.
    // Fails with a text for people.
    [[nodiscard]] std::expected<void, QString> write(const QString& name,
                                                     const QJsonObject& document) const;
    // Reads `name` (an empty object when it is missing or broken), lets `change` edit it and writes
    // it back, all under an exclusive lock of the document, so that two writers (the tool that
    // drives the simulated hardware and a stand-in that the application calls) never lose each
    // other's changes. `change` returns false to leave the file as it is.
    [[nodiscard]] std::expected<void, QString>
    update(const QString& name, const std::function<bool(QJsonObject&)>& change) const;
    // Removes `name`; a file that is already gone is no failure.
    [[nodiscard]] std::expected<void, QString> remove(const QString& name) const;

    // Appends `entry` as one compact JSON line to `name` (a log such as "log.jsonl", which
    // watchers take for no state), in a single write, so that concurrent writers never interleave.
    // A line that cannot be written is dropped: a log never fails the call it records.
    void appendLine(const QString& name, const QJsonObject& entry) const;
    // The JSON objects of `name`, one per line, in order; lines that are not one are left out.
    [[nodiscard]] std::vector<QJsonObject> readLines(const QString& name) const;

private:
    QString m_concern;
    QString m_root;
};

} // namespace wyndlark::platform
