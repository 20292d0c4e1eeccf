#pragma once

#include <QString>
#include <QStringList>

namespace wyndlark {

// A value that a state file cannot hold faithfully (a float that is not finite, a date that
// would not read back); the write is refused before anything on disk is touched.
class EncodingError {
public:
    EncodingError(QStringList codingPath, QString debugDescription);

    [[nodiscard]] const QStringList& codingPath() const { return m_codingPath; }
    [[nodiscard]] const QString& debugDescription() const { return m_debugDescription; }
    // "could not encode " + the path (when there is one) + ": " + what went wrong.
    [[nodiscard]] QString description() const;

    bool operator==(const EncodingError&) const = default;

private:
    QStringList m_codingPath;
    QString m_debugDescription;
};

} // namespace wyndlark
