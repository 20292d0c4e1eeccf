#pragma once

#include "runtime/OneOf.h"

#include <QString>

namespace wyndlark::ui {

// No context could be made: the platform has no GL at all (the offscreen platform, for one).
struct OrbeNoContext {
    [[nodiscard]] QString description() const { return QStringLiteral("no OpenGL 3.3 context"); }
    friend bool operator==(const OrbeNoContext&, const OrbeNoContext&) = default;
};

// The program did not compile or link; `log` is the compiler's own text.
struct OrbeNoProgram {
    QString log;
    [[nodiscard]] QString description() const { return log; }
    friend bool operator==(const OrbeNoProgram&, const OrbeNoProgram&) = default;
};

class OrbeMotorError : public runtime::OneOf<OrbeNoContext, OrbeNoProgram> {
public:
    using OneOf::OneOf;
};

} // namespace wyndlark::ui
