#pragma once

#include "runtime/Log.h"

#include <QString>

namespace wyndlark::platform {

// A log sink that writes each message to the unified log under one subsystem and category, its
// text marked private as the system does by default.
class UnifiedLogChannel final : public LogSink {
public:
    UnifiedLogChannel(QString subsystem, QString category);
    void write(LogLevel level, const QString& message) override;

private:
    QString m_subsystem;
    QString m_category;
};

} // namespace wyndlark::platform
