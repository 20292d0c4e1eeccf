/*
 * Resolves a host to an address: an address literal is returned as it is, otherwise the value of
 * the first case-insensitive key match in the network concern's hosts.json.
 */
#include "platform/NameResolution.h"

#include "platform/SimState.h"

namespace wyndlark::platform {

std::optional<QHostAddress> NameResolution::resolve(const QString& host, const QString& root) {
    if (const QHostAddress literal(host); !literal.isNull()) {
        return literal;
    }
    const auto hosts =
        SimState(QString::fromLatin1(kConcern), root).read(QString::fromLatin1(kDocument));
    // A hosts document that cannot be read or is not stored resolves nothing, just like a name it
    // lacks.
    if (!hosts || !*hosts) {
        return std::nullopt;
    }
    // Names are compared as the resolver compares them: without regard to case.
    for (auto entry = (*hosts)->begin(); entry != (*hosts)->end(); ++entry) {
        if (entry.key().compare(host, Qt::CaseInsensitive) == 0) {
            const QHostAddress address(entry.value().toString());
            // A matching name whose value is not an address fails at once; later keys are not
            // tried.
            if (address.isNull()) {
                return std::nullopt;
            }
            return address;
        }
    }
    return std::nullopt;
}

} // namespace wyndlark::platform
