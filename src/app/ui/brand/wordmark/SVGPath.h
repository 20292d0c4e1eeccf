#pragma once

#include <QPainterPath>
#include <QStringView>

namespace wyndlark::ui {

// Reads the path data the wordmark's outlines are stored in: absolute M, L, H, V, C and Z (or z)
// commands with decimal arguments, separated by spaces, commas or line feeds only. Arguments
// without a letter repeat the command before them (after M, as lines); data that starts with a
// number starts with a move. An argument that cannot be read counts as 0 and consumes nothing.
// Any other letter ends the path, and so does input that the reading would not move past (a
// number after Z, a character that is neither letter, number nor separator), which would
// otherwise repeat a command for ever. It never fails: the path built so far is returned, with
// the non-zero fill rule. Pure; any thread.
class SVGPath {
public:
    SVGPath() = delete;

    [[nodiscard]] static QPainterPath parse(QStringView data);
};

} // namespace wyndlark::ui
