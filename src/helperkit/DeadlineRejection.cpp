/*
 * Maps each rejection kind to its case name. A value outside the enum gives an empty string.
 */
#include "helperkit/DeadlineRejection.h"

namespace wyndlark {

QString DeadlineRejection::description() const {
    switch (kind) {
    case Kind::notFinite:
        return QStringLiteral("notFinite");
    case Kind::alreadyPassed:
        return QStringLiteral("alreadyPassed");
    case Kind::tooFar:
        return QStringLiteral("tooFar");
    }
    return {};
}

} // namespace wyndlark
