#include "app/state/StoreError.h"

#include "runtime/posix/ErrnoText.h"

namespace wyndlark {

namespace {

struct Describe {
    QString operator()(const StoreError::Rename& e) const {
        return QStringLiteral("rename %1 -> %2 failed: %3")
            .arg(e.from, e.to, runtime::posix::errnoText(e.errorNumber));
    }
    QString operator()(const StoreError::Corrupt& e) const {
        return e.file + QStringLiteral(" could not be decoded (") + e.detail +
               QStringLiteral("); it was left in place");
    }
    QString operator()(const StoreError::Unreadable& e) const {
        return e.file + QStringLiteral(" could not be decoded (") + e.detail + QLatin1Char(')');
    }
    QString operator()(const StoreError::NotRegularFile& e) const {
        return e.file + QStringLiteral(" is not a regular file; it was not opened");
    }
    QString operator()(const StoreError::FileSystem& e) const {
        return QStringLiteral("could not %1 %2: %3")
            .arg(e.action, e.path, runtime::posix::errnoText(e.errorNumber));
    }
    QString operator()(const DecodingError& e) const { return e.description(); }
    QString operator()(const EncodingError& e) const { return e.description(); }
    QString operator()(const OwnerOnlyError& e) const { return e.description(); }
};

} // namespace

QString StoreError::description() const {
    return std::visit(Describe{}, m_failure);
}

} // namespace wyndlark
