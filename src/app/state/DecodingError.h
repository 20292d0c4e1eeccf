#pragma once

#include <QString>
#include <QStringList>

namespace wyndlark {

// Why a state file's JSON did not decode as its record, with the path of keys where it failed
// (array positions appear as their decimal index).
class DecodingError {
public:
    enum class Kind {
        typeMismatch,  // a value of another JSON type than the record declares
        valueNotFound, // null where a value is required
        keyNotFound,   // a required key is missing
        dataCorrupted, // not JSON at all, a bad date, a number out of range, ...
    };

    // `found` names what was there instead ("a string", "null", ...).
    [[nodiscard]] static DecodingError typeMismatch(QStringList codingPath, QString expectedType,
                                                    const QString& found);
    [[nodiscard]] static DecodingError valueNotFound(QStringList codingPath, QString expectedType);
    // `codingPath` is the path of the object that lacks the key, without the key itself.
    [[nodiscard]] static DecodingError keyNotFound(QStringList codingPath, QString key);
    [[nodiscard]] static DecodingError dataCorrupted(QStringList codingPath, QString description);

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] const QStringList& codingPath() const { return m_codingPath; }
    // The type that was expected (type mismatch, value not found); empty otherwise.
    [[nodiscard]] const QString& expectedType() const { return m_expectedType; }
    // The missing key (key not found); empty otherwise.
    [[nodiscard]] const QString& key() const { return m_key; }
    // What went wrong, without the path.
    [[nodiscard]] const QString& debugDescription() const { return m_debugDescription; }
    // The path (when there is one), ": " and what went wrong.
    [[nodiscard]] QString description() const;

    bool operator==(const DecodingError&) const = default;

private:
    DecodingError(Kind kind, QStringList codingPath, QString expectedType, QString key,
                  QString debugDescription);

    Kind m_kind;
    QStringList m_codingPath;
    QString m_expectedType;
    QString m_key;
    QString m_debugDescription;
};

} // namespace wyndlark
