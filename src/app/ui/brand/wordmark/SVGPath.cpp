#include "app/ui/brand/wordmark/SVGPath.h"

#include <cmath>
#include <optional>

namespace wyndlark::ui {

namespace {

bool isSeparator(QChar c) {
    return c == u' ' || c == u',' || c == u'\n';
}

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// A cursor over the data that skips separators before everything it reads.
class Scanner {
public:
    explicit Scanner(QStringView data)
        : m_data(data) {}

    [[nodiscard]] qsizetype position() const { return m_position; }

    void skipSeparators() {
        while (m_position < m_data.size() && isSeparator(m_data[m_position])) {
            ++m_position;
        }
    }

    [[nodiscard]] bool atEnd() {
        skipSeparators();
        return m_position >= m_data.size();
    }

    [[nodiscard]] QChar peek() const { return m_data[m_position]; }
    void advance() { ++m_position; }

    // Optional sign, digits, optional fraction, optional exponent (taken only when digits follow
    // it), in the C locale. Nothing is consumed when no digit is found. A value past the range of
    // a double reads as 0 but is consumed.
    [[nodiscard]] std::optional<double> number() {
        skipSeparators();
        qsizetype at = m_position;
        const auto digitsFrom = [this](qsizetype i) {
            while (i < m_data.size() && isDigit(m_data[i])) {
                ++i;
            }
            return i;
        };
        if (at < m_data.size() && (m_data[at] == u'+' || m_data[at] == u'-')) {
            ++at;
        }
        const qsizetype whole = digitsFrom(at);
        bool digits = whole > at;
        at = whole;
        if (at < m_data.size() && m_data[at] == u'.') {
            const qsizetype fraction = digitsFrom(at + 1);
            digits = digits || fraction > at + 1;
            at = fraction;
        }
        if (!digits) {
            return std::nullopt;
        }
        if (at < m_data.size() && (m_data[at] == u'e' || m_data[at] == u'E')) {
            qsizetype exponent = at + 1;
            if (exponent < m_data.size() &&
                (m_data[exponent] == u'+' || m_data[exponent] == u'-')) {
                ++exponent;
            }
            const qsizetype end = digitsFrom(exponent);
            if (end > exponent) {
                at = end;
            }
        }
        bool ok = false;
        const double value = m_data.sliced(m_position, at - m_position).toDouble(&ok);
        m_position = at;
        return ok && std::isfinite(value) ? value : 0.0;
    }

    // An argument: a number, or 0 when there is none.
    [[nodiscard]] double argument() { return number().value_or(0.0); }

private:
    QStringView m_data;
    qsizetype m_position = 0;
};

} // namespace

QPainterPath SVGPath::parse(QStringView data) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    Scanner scanner(data);
    QChar command = u'M';
    double x = 0;
    double y = 0;
    while (!scanner.atEnd()) {
        const qsizetype start = scanner.position();
        if (scanner.peek().isLetter()) {
            command = scanner.peek();
            scanner.advance();
        }
        // Each command reads all its arguments before it draws, so that an iteration that read
        // nothing at all can end the path without drawing.
        QPointF points[3];
        int count = 0;
        switch (command.unicode()) {
        case u'M':
        case u'L':
            count = 1;
            break;
        case u'C':
            count = 3;
            break;
        default:
            break;
        }
        double single = 0;
        if (command == u'H' || command == u'V') {
            single = scanner.argument();
        }
        for (int i = 0; i < count; ++i) {
            const double px = scanner.argument();
            const double py = scanner.argument();
            points[i] = QPointF(px, py);
        }
        if (scanner.position() == start) {
            break;
        }
        switch (command.unicode()) {
        case u'M':
            path.moveTo(points[0]);
            command = u'L';
            break;
        case u'L':
            path.lineTo(points[0]);
            break;
        case u'H':
            path.lineTo(single, y);
            points[0] = QPointF(single, y);
            break;
        case u'V':
            path.lineTo(x, single);
            points[0] = QPointF(x, single);
            break;
        case u'C':
            path.cubicTo(points[0], points[1], points[2]);
            points[0] = points[2];
            break;
        case u'Z':
        case u'z':
            // The point stays where the last drawing command left it; the path itself goes on
            // from where the closed subpath began.
            path.closeSubpath();
            continue;
        default:
            // Relative commands and every other letter end the path.
            return path;
        }
        x = points[0].x();
        y = points[0].y();
    }
    return path;
}

} // namespace wyndlark::ui
