#pragma once

#include <QString>
#include <QStringList>
#include <ostream>

// GoogleTest shows Qt texts as text rather than as arrays of UTF-16 units.
inline void PrintTo(const QString& value, std::ostream* os) {
    *os << '"' << value.toStdString() << '"';
}

inline void PrintTo(const QStringList& values, std::ostream* os) {
    *os << '[' << values.join(QStringLiteral(", ")).toStdString() << ']';
}
