#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace wyndlark::testkit {

class FocusEvents;

// One element of an application's accessibility tree as a screen reader sees it.
struct AccessibleElement {
    // Where it lives on the accessibility bus.
    QString service;
    QString path;
    QString name;
    QString description;
    // The accessibility bus's role name: "push button", "label", "check box", "text", ...
    QString role;
    bool enabled = false;
    bool focused = false;
    // In screen pixels; empty when the element has no place on the screen.
    QRect extents;
};

// An application as the registry lists it.
struct ListedApplication {
    QString service;
    QString name;
    // The process behind its connection; 0 when the bus could not tell.
    qint64 pid = 0;
};

// Reads applications over an accessibility bus as a screen reader does: the registry lists the
// applications, each one's tree is walked from its root, and an element's texts, value and
// actions are asked of the application that shows it. Every call waits a few seconds at most.
class ScreenReader {
public:
    explicit ScreenReader(const QString& busAddress);
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    // The applications the registry lists now; empty when it does not answer.
    [[nodiscard]] std::vector<ListedApplication> applications() const;
    // Whether the registry lists the application of process `pid`.
    [[nodiscard]] bool lists(qint64 pid) const;

    // Every shown element of the application that process `pid` runs, in the order a reader
    // walks them (depth first); hidden elements and everything inside them are left out. Empty
    // while that application is not on the bus.
    [[nodiscard]] std::vector<AccessibleElement> shown(qint64 pid) const;
    // The first shown element, in that order, whose role and name `matches` accepts; the walk
    // stops there.
    [[nodiscard]] std::optional<AccessibleElement>
    find(qint64 pid, const std::function<bool(const AccessibleElement&)>& matches) const;
    // The first shown element with that role and name.
    [[nodiscard]] std::optional<AccessibleElement> find(qint64 pid, const QString& role,
                                                        const QString& name) const;

    // The element that took the keyboard focus last, as the focus events told (a menu's item
    // among them, which no walk reaches); absent until one has.
    [[nodiscard]] std::optional<AccessibleElement> focused() const;
    // The shown elements inside the element's parent (the element among them), depth first: what
    // a reader reads around the focus, such as a whole menu.
    [[nodiscard]] std::vector<AccessibleElement> around(const AccessibleElement& element) const;

    // The element's text (a field's contents), its value, and its action names.
    [[nodiscard]] std::optional<QString> text(const AccessibleElement& element) const;
    [[nodiscard]] std::optional<double> value(const AccessibleElement& element) const;
    [[nodiscard]] QStringList actions(const AccessibleElement& element) const;
    // Does the action named `action` (compared without case); whether the application did it.
    bool act(const AccessibleElement& element, const QString& action) const;

private:
    // Hands each shown element of the application to `visit`, its role and name read, until
    // `visit` answers true; whether it did.
    bool walkApplication(qint64 pid, const std::function<bool(AccessibleElement&)>& visit) const;

    QString m_connection;
    std::unique_ptr<FocusEvents> m_focus;
};

} // namespace wyndlark::testkit
