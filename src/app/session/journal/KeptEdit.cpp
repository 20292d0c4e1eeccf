/*
 * Gives each kept-brightness edit its saved level and its log line, choosing how the line ends
 * from the active case through the After visitor.
 */
#include "app/session/journal/KeptEdit.h"

#include "runtime/Text.h"

namespace wyndlark {

namespace {

struct After {
    QString operator()(const KeptEdit::Clear&) const {
        return QStringLiteral(", set since its refused restore, cleared from the journal");
    }
    QString operator()(const KeptEdit::Restored&) const {
        return QStringLiteral(", restored, cleared from the journal");
    }
    QString operator()(const KeptEdit::Unflag&) const {
        return QStringLiteral(", whose restore failed, marked in the journal for retry");
    }
};

} // namespace

float KeptEdit::level() const {
    // Every case carries a field `value`, so one generic lambda reads it whatever the case is.
    return visit([](const auto& edit) { return edit.value; });
}

QString KeptEdit::written(const QString& name) const {
    return name + QLatin1Char(' ') + text::describe(level()) + visit(After{});
}

} // namespace wyndlark
