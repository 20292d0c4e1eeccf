#include "platform/ConsoleUser.h"

#include "runtime/posix/ReplaceFile.h"

#include <QFile>
#include <pwd.h>

namespace wyndlark::platform {

namespace {
const QString kLoginWindow = QStringLiteral("loginwindow");
}

QString ConsoleUser::file(const QString& root) {
    return root + QStringLiteral("/sim/console-user");
}

std::optional<ConsoleUser> ConsoleUser::current(const QString& root) {
    QFile stored(file(root));
    if (!stored.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QString text = QString::fromUtf8(stored.read(64)).trimmed();
    if (text == kLoginWindow) {
        return ConsoleUser{kLoginWindow, 0};
    }
    bool ok = false;
    const unsigned uid = text.toUInt(&ok);
    if (!ok) {
        return std::nullopt;
    }
    const passwd* entry = ::getpwuid(uid);
    return ConsoleUser{entry ? QString::fromLocal8Bit(entry->pw_name) : text, uid};
}

bool ConsoleUser::set(const QString& root, std::optional<unsigned> uid) {
    const QByteArray text = uid ? QByteArray::number(*uid) : kLoginWindow.toUtf8();
    return runtime::posix::replaceFile(file(root), text + '\n', runtime::posix::FileMode::standard)
        .has_value();
}

} // namespace wyndlark::platform
