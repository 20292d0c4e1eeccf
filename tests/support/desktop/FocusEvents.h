#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <optional>
#include <utility>

namespace wyndlark::testkit {

// Listens on an accessibility bus, as a screen reader does, for the events that tell which
// element took the keyboard focus. Popups such as menus are in no window's tree: a reader finds
// them only through the focus they take. Events arrive while the thread's event loop runs.
class FocusEvents final : public QObject {
    Q_OBJECT

public:
    // `connection` names an open connection to the accessibility bus.
    explicit FocusEvents(QString connection);

    // The bus name and object path of the element that took the focus last; absent until one
    // has.
    [[nodiscard]] std::optional<std::pair<QString, QString>> last() const { return m_last; }

private slots:
    void stateChanged(const QDBusMessage& message);

private:
    QString m_connection;
    std::optional<std::pair<QString, QString>> m_last;
};

} // namespace wyndlark::testkit
