#pragma once

#include <QString>

namespace wyndlark {

// Posts a user notification; the live implementation belongs to the application shell. Never
// fails to the caller: a failure is the implementation's to log. Main thread.
class Notifying {
public:
    virtual ~Notifying() = default;
    virtual void post(const QString& title, const QString& body) = 0;
};

} // namespace wyndlark
