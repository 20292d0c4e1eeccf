/*
 * Talks to applications over the accessibility bus through a connection named by a fresh UUID,
 * every request going through the blocking helper call. The registry root's children are the
 * applications; walkApplication keeps those whose bus owner has the asked process id and walks
 * their windows depth first, reading each element's state, name and role and pruning hidden
 * subtrees. Searches describe only the elements they keep, since description and extents cost
 * further calls. Focus comes from FocusEvents on the same connection, which sees signals only
 * while the event loop runs.
 */
#include "support/desktop/ScreenReader.h"
#include "support/desktop/BusOwner.h"
#include "support/desktop/FocusEvents.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QUuid>
#include <algorithm>
#include <functional>
#include <utility>

namespace wyndlark::testkit {
namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
// Limit for each read, in milliseconds.
constexpr int kCallLimitMs = 5000;
// An action's answer comes once the application has acted (a press that opens the panel builds
// it first), which a sanitized build on a loaded machine can take longer than a read to do.
constexpr int kActionLimitMs = 60000;
// Bits of an element's state set.
constexpr int kEnabled = 8;
constexpr int kFocused = 12;
constexpr int kVisible = 30;

using Reference = std::pair<QString, QString>;

// Reads an array of (bus name, object path) structures, the form in which children and
// applications come back; an empty array gives an empty vector.
std::vector<Reference> references(const QVariant& argument) {
    std::vector<Reference> found;
    const auto list = argument.value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString service;
        QDBusObjectPath path;
        list.beginStructure();
        list >> service >> path;
        list.endStructure();
        found.emplace_back(service, path.path());
    }
    list.endArray();
    return found;
}

bool hasState(const QList<uint>& states, int bit) {
    // State words hold 32 bits each: bit 30 is in word 0 with mask 1 << 30, while bit 40 would be
    // word 1, mask 1 << 8. A set too short to hold the word counts the bit as clear.
    const auto word = static_cast<qsizetype>(bit / 32);
    return word < states.size() && (states[word] & (1u << (bit % 32))) != 0;
}

// One call on the bus; its reply's arguments, absent on an error or a time-out.
std::optional<QVariantList> call(const QString& connection, const QString& service,
                                 const QString& path, const QString& interface,
                                 const QString& method, const QVariantList& arguments = {},
                                 int limitMs = kCallLimitMs) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    // The connection is looked up by name, so it must still be open; the call blocks for up to
    // limitMs.
    const QDBusMessage reply = QDBusConnection(connection).call(message, QDBus::Block, limitMs);
    // Errors and time-outs both arrive as non-reply messages.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return std::nullopt;
    }
    return reply.arguments();
}

std::optional<QVariant> property(const QString& connection, const AccessibleElement& element,
                                 const QString& interface, const QString& name) {
    const auto reply = call(connection, element.service, element.path,
                            QStringLiteral("org.freedesktop.DBus.Properties"),
                            QStringLiteral("Get"), {interface, name});
    if (!reply || reply->isEmpty()) {
        return std::nullopt;
    }
    // Get wraps the property in a variant, which is unwrapped here.
    return reply->constFirst().value<QDBusVariant>().variant();
}

// Fills in what `find` does not need to decide: the description and the place on the screen.
void describe(const QString& connection, AccessibleElement& element) {
    // A missing description reads as an empty string.
    element.description = property(connection, element, kAccessible, QStringLiteral("Description"))
                              .value_or(QVariant())
                              .toString();
    // Screen coordinates.
    if (const auto extents = call(connection, element.service, element.path,
                                  QStringLiteral("org.a11y.atspi.Component"),
                                  QStringLiteral("GetExtents"), {QVariant::fromValue(0u)});
        extents && !extents->isEmpty()) {
        // The reply is an (x, y, width, height) structure; without a Component reply, extents
        // stays an empty QRect.
        const auto box = extents->constFirst().value<QDBusArgument>();
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        box.beginStructure();
        box >> x >> y >> width >> height;
        box.endStructure();
        element.extents = QRect(x, y, width, height);
    }
}

// Walks the element at `reference` and then its children, when it is shown, handing each to
// `visit` until that answers true; whether it did. Each element costs a few calls, so a search
// stops at its match.
bool walk(const QString& connection, const Reference& reference,
          const std::function<bool(AccessibleElement&)>& visit) {
    AccessibleElement element;
    element.service = reference.first;
    element.path = reference.second;
    const auto states =
        call(connection, element.service, element.path, kAccessible, QStringLiteral("GetState"));
    // An element that gives no state is treated as absent, and none of its children are visited.
    if (!states || states->isEmpty()) {
        return false;
    }
    const auto bits = qdbus_cast<QList<uint>>(states->constFirst());
    // A hidden element ends this branch: its children are not asked for, even if they would claim
    // to be visible.
    if (!hasState(bits, kVisible)) {
        return false;
    }
    element.enabled = hasState(bits, kEnabled);
    element.focused = hasState(bits, kFocused);
    element.name = property(connection, element, kAccessible, QStringLiteral("Name"))
                       .value_or(QVariant())
                       .toString();
    // Role stays empty when GetRoleName fails.
    if (const auto role = call(connection, element.service, element.path, kAccessible,
                               QStringLiteral("GetRoleName"));
        role && !role->isEmpty()) {
        element.role = role->constFirst().toString();
    }
    // The element is offered before its children, which gives depth-first pre-order.
    if (visit(element)) {
        return true;
    }
    const auto children =
        call(connection, element.service, element.path, kAccessible, QStringLiteral("GetChildren"));
    if (children && !children->isEmpty()) {
        for (const auto& child : references(children->constFirst())) {
            // A match anywhere inside a child ends every level of the recursion at once.
            if (walk(connection, child, visit)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

ScreenReader::ScreenReader(const QString& busAddress)
    : m_connection(QUuid::createUuid().toString()) {
    (void)QDBusConnection::connectToBus(busAddress, m_connection);
    // Made after connectToBus, since FocusEvents looks the connection up by the same name.
    m_focus = std::make_unique<FocusEvents>(m_connection);
}

ScreenReader::~ScreenReader() {
    // Closing the named connection ends this reader's calls and focus signals.
    QDBusConnection::disconnectFromBus(m_connection);
}

namespace {

std::vector<Reference> registered(const QString& connection) {
    // The registry's root lists each registered application as a child reference.
    const auto applications = call(connection, QStringLiteral("org.a11y.atspi.Registry"),
                                   QStringLiteral("/org/a11y/atspi/accessible/root"), kAccessible,
                                   QStringLiteral("GetChildren"));
    if (!applications || applications->isEmpty()) {
        return {};
    }
    return references(applications->constFirst());
}

qint64 ownerOf(const QString& connection, const QString& service) {
    // A service nobody owns, or a bus that does not answer, gives 0, so lists(0) would match any
    // application whose owner could not be told.
    return busOwner(QDBusConnection(connection), service, kCallLimitMs);
}

} // namespace

std::vector<ListedApplication> ScreenReader::applications() const {
    std::vector<ListedApplication> listed;
    for (const auto& application : registered(m_connection)) {
        AccessibleElement root;
        root.service = application.first;
        root.path = application.second;
        // Each application costs two more calls: its name and its owner's pid.
        listed.push_back(
            ListedApplication{application.first,
                              property(m_connection, root, kAccessible, QStringLiteral("Name"))
                                  .value_or(QVariant())
                                  .toString(),
                              ownerOf(m_connection, application.first)});
    }
    return listed;
}

bool ScreenReader::lists(qint64 pid) const {
    const auto listed = registered(m_connection);
    // Stops at the first application owned by pid.
    return std::any_of(listed.begin(), listed.end(), [&](const Reference& application) {
        return ownerOf(m_connection, application.first) == pid;
    });
}

bool ScreenReader::walkApplication(qint64 pid,
                                   const std::function<bool(AccessibleElement&)>& visit) const {
    for (const auto& application : registered(m_connection)) {
        // Several applications may share a process; each one owned by pid is tried in turn until
        // visit accepts an element.
        if (ownerOf(m_connection, application.first) != pid) {
            continue;
        }
        // The application itself is no element a person sees: its windows are.
        const auto windows = call(m_connection, application.first, application.second, kAccessible,
                                  QStringLiteral("GetChildren"));
        if (windows && !windows->isEmpty()) {
            for (const auto& window : references(windows->constFirst())) {
                if (walk(m_connection, window, visit)) {
                    return true;
                }
            }
        }
    }
    return false;
}

std::vector<AccessibleElement> ScreenReader::shown(qint64 pid) const {
    std::vector<AccessibleElement> found;
    (void)walkApplication(pid, [&](AccessibleElement& element) {
        // Every element is described, since all are kept; answering false keeps the walk going to
        // the end.
        describe(m_connection, element);
        found.push_back(element);
        return false;
    });
    return found;
}

std::optional<AccessibleElement>
ScreenReader::find(qint64 pid, const std::function<bool(const AccessibleElement&)>& matches) const {
    std::optional<AccessibleElement> found;
    (void)walkApplication(pid, [&](AccessibleElement& element) {
        // Unmatched elements are not described, saving the description and extents calls.
        if (!matches(element)) {
            return false;
        }
        describe(m_connection, element);
        found = element;
        return true;
    });
    return found;
}

std::optional<AccessibleElement> ScreenReader::find(qint64 pid, const QString& role,
                                                    const QString& name) const {
    return find(pid, [&](const AccessibleElement& element) {
        // Both are compared exactly, case included.
        return element.role == role && element.name == name;
    });
}

std::optional<AccessibleElement> ScreenReader::focused() const {
    const auto last = m_focus->last();
    if (!last) {
        return std::nullopt;
    }
    std::optional<AccessibleElement> found;
    (void)walk(m_connection, *last, [&](AccessibleElement& element) {
        describe(m_connection, element);
        found = element;
        return true;
    });
    return found;
}

std::vector<AccessibleElement> ScreenReader::around(const AccessibleElement& element) const {
    std::vector<AccessibleElement> found;
    const auto parent = property(m_connection, element, kAccessible, QStringLiteral("Parent"));
    if (!parent) {
        return found;
    }
    QString service;
    QDBusObjectPath path;
    // Parent is a (bus name, path) structure inside the property's variant.
    const auto reference = parent->value<QDBusArgument>();
    reference.beginStructure();
    reference >> service >> path;
    reference.endStructure();
    const auto children =
        call(m_connection, service, path.path(), kAccessible, QStringLiteral("GetChildren"));
    if (!children || children->isEmpty()) {
        return found;
    }
    // Each sibling's own subtree is walked too, so a menu's nested items come right after their
    // parent item.
    for (const auto& child : references(children->constFirst())) {
        (void)walk(m_connection, child, [&](AccessibleElement& shown) {
            describe(m_connection, shown);
            found.push_back(shown);
            return false;
        });
    }
    return found;
}

std::optional<QString> ScreenReader::text(const AccessibleElement& element) const {
    const auto reply =
        call(m_connection, element.service, element.path, QStringLiteral("org.a11y.atspi.Text"),
             QStringLiteral("GetText"), {QVariant::fromValue(0), QVariant::fromValue(-1)});
    // Start 0 and end -1 ask for the text from its start to its end; an element without the Text
    // interface gives an error and so absent.
    if (!reply || reply->isEmpty()) {
        return std::nullopt;
    }
    return reply->constFirst().toString();
}

std::optional<double> ScreenReader::value(const AccessibleElement& element) const {
    const auto current = property(m_connection, element, QStringLiteral("org.a11y.atspi.Value"),
                                  QStringLiteral("CurrentValue"));
    if (!current) {
        return std::nullopt;
    }
    // Without the Value interface the property call fails, giving absent rather than 0.
    return current->toDouble();
}

QStringList ScreenReader::actions(const AccessibleElement& element) const {
    QStringList names;
    const auto reply = call(m_connection, element.service, element.path,
                            QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetActions"));
    if (!reply || reply->isEmpty()) {
        return names;
    }
    // GetActions returns (name, description, key binding) structures; only the names are kept, in
    // the order the application gives them.
    const auto list = reply->constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString name;
        QString description;
        QString keys;
        list.beginStructure();
        list >> name >> description >> keys;
        list.endStructure();
        names << name;
    }
    list.endArray();
    return names;
}

bool ScreenReader::act(const AccessibleElement& element, const QString& action) const {
    const QStringList names = actions(element);
    // The position in this list is the index DoAction takes, which is why the actions are read
    // afresh before acting.
    for (int i = 0; i < names.size(); ++i) {
        // The first case-insensitive match is done; a later action with the same name is never
        // reached.
        if (names[i].compare(action, Qt::CaseInsensitive) == 0) {
            const auto reply =
                call(m_connection, element.service, element.path,
                     QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"),
                     {QVariant::fromValue(i)}, kActionLimitMs);
            // The application answers a boolean; an error or a time-out after kActionLimitMs
            // counts as not done.
            return reply && !reply->isEmpty() && reply->constFirst().toBool();
        }
    }
    return false;
}

} // namespace wyndlark::testkit
