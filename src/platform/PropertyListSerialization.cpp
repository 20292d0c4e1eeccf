/*
 * Turns a PropertyListValue tree into XML property-list bytes and parses such bytes back. Writer
 * walks the value recursively, appending indented text to one QString buffer, and stops at the
 * first string or key XML cannot carry. xmlData then wraps that text in the declaration, the
 * DOCTYPE and the <plist> element. Reader moves a QXmlStreamReader forward through the input:
 * document checks the <plist> frame and that it holds exactly one value, and readValue recurses on
 * each element, building arrays and dictionaries from their children. Each Reader failure is a
 * text prefixed with "not a property list: ".
 */
#include "platform/PropertyListSerialization.h"

#include "runtime/Text.h"

#include <QXmlStreamReader>

namespace wyndlark::platform {

namespace {

// Characters XML 1.0 can carry at all: tab, line feed, carriage return and everything from space
// on, surrogate pairs included, but not U+FFFE and U+FFFF.
bool representable(const QString& text) {
    // Checks UTF-16 code units one at a time, so each half of a surrogate pair passes as an
    // ordinary unit above 0x20, while a NUL or a form feed (0x0C) makes the whole text refused.
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if ((unit < 0x20 && unit != u'\t' && unit != u'\n' && unit != u'\r') || unit == 0xFFFE ||
            unit == 0xFFFF) {
            return false;
        }
    }
    return true;
}

// Escapes only &, < and >, which is enough for element text; quotes can stay because the writer
// puts no text inside an attribute.
QString escaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

class Writer {
public:
    static constexpr qsizetype kDataLineLength = 68;

    // depth is the nesting level, one tab per level: a string inside two arrays is written at
    // depth 2 as two tabs, then <string>. The first child error is returned at once, with no
    // closing tags written; xmlData then discards the buffer.
    std::expected<void, QString> write(const PropertyListValue& value, int depth) {
        const QString indent(depth, u'\t');
        if (const auto* text = value.as<QString>()) {
            if (!representable(*text)) {
                return std::unexpected(
                    QStringLiteral("a string holds a character XML cannot carry"));
            }
            m_out += indent + QStringLiteral("<string>") + escaped(*text) +
                     QStringLiteral("</string>\n");
        } else if (const auto* integer = value.as<qint64>()) {
            m_out += indent + QStringLiteral("<integer>") + QString::number(*integer) +
                     QStringLiteral("</integer>\n");
        } else if (const auto* real = value.as<double>()) {
            m_out += indent + QStringLiteral("<real>") + text::describe(*real) +
                     QStringLiteral("</real>\n");
        } else if (const auto* boolean = value.as<bool>()) {
            m_out +=
                indent + (*boolean ? QStringLiteral("<true/>\n") : QStringLiteral("<false/>\n"));
        } else if (const auto* data = value.as<QByteArray>()) {
            // Base64 in lines of 68 characters at the value's indentation, as the system lays
            // data out.
            const QByteArray encoded = data->toBase64();
            m_out += indent + QStringLiteral("<data>\n");
            // Example: 100 bytes encode to 136 base64 characters, written as two lines of 68.
            // Empty data gives <data> and </data> with no line between them.
            for (qsizetype at = 0; at < encoded.size(); at += kDataLineLength) {
                m_out += indent + QString::fromLatin1(encoded.mid(at, kDataLineLength)) + u'\n';
            }
            m_out += indent + QStringLiteral("</data>\n");
        } else if (const auto* array = value.as<PropertyListValue::Array>()) {
            if (array->empty()) {
                m_out += indent + QStringLiteral("<array/>\n");
                return {};
            }
            m_out += indent + QStringLiteral("<array>\n");
            for (const auto& item : *array) {
                if (auto written = write(item, depth + 1); !written) {
                    return written;
                }
            }
            m_out += indent + QStringLiteral("</array>\n");
        } else if (const auto* dictionary = value.as<PropertyListValue::Dictionary>()) {
            if (dictionary->empty()) {
                m_out += indent + QStringLiteral("<dict/>\n");
                return {};
            }
            m_out += indent + QStringLiteral("<dict>\n");
            // The std::map iterates in key order, which is what keeps the keys sorted. A key sits
            // one tab deeper than <dict>, and its value follows it at that same depth.
            for (const auto& [key, item] : *dictionary) {
                if (!representable(key)) {
                    return std::unexpected(
                        QStringLiteral("a key holds a character XML cannot carry"));
                }
                m_out +=
                    indent + QStringLiteral("\t<key>") + escaped(key) + QStringLiteral("</key>\n");
                if (auto written = write(item, depth + 1); !written) {
                    return written;
                }
            }
            m_out += indent + QStringLiteral("</dict>\n");
        }
        return {};
    }

    [[nodiscard]] const QString& text() const { return m_out; }

private:
    QString m_out;
};

class Reader {
public:
    explicit Reader(const QByteArray& xml)
        : m_xml(xml) {}

    // Example: for <plist><true/></plist> the first nextElement lands on <plist> and the second on
    // <true/>. readValue consumes <true/>, and the third nextElement meets </plist> and returns
    // false, so nothing else was inside.
    std::expected<PropertyListValue, QString> document() {
        if (!nextElement() || m_xml.name() != u"plist") {
            return fail(QStringLiteral("no <plist> element"));
        }
        if (!nextElement()) {
            return fail(QStringLiteral("the plist holds no value"));
        }
        auto value = readValue(0);
        if (!value) {
            return value;
        }
        // Nothing may follow the one value but the end of <plist> and of the document.
        if (nextElement()) {
            return fail(QStringLiteral("the plist holds more than one value"));
        }
        // Comments and whitespace after </plist> are accepted, but any further element is refused.
        while (!m_xml.atEnd() && !m_xml.hasError()) {
            if (m_xml.readNext() == QXmlStreamReader::StartElement) {
                return fail(QStringLiteral("something follows the plist"));
            }
        }
        if (m_xml.hasError()) {
            return fail(m_xml.errorString());
        }
        return value;
    }

private:
    // Moves to the next start element inside the current one; false at its end element.
    bool nextElement() {
        // Comments, processing instructions, the DTD and other token kinds fall to default and are
        // skipped. At end of input, including after a parse error, it returns false, so callers
        // tell an end element from an error by checking hasError.
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::StartElement:
                return true;
            case QXmlStreamReader::EndElement:
                return false;
            case QXmlStreamReader::Characters:
                if (!m_xml.isWhitespace()) {
                    m_xml.raiseError(QStringLiteral("text outside a value"));
                    return false;
                }
                break;
            default:
                break;
            }
        }
        return false;
    }

    // An error already raised on the stream wins over why, so the message names the XML problem,
    // such as "text outside a value", rather than the caller's text; the fail(QString()) calls
    // rely on this.
    std::expected<PropertyListValue, QString> fail(const QString& why) {
        return std::unexpected(QStringLiteral("not a property list: ") +
                               (m_xml.hasError() ? m_xml.errorString() : why));
    }

    // Arrays and dictionaries nest no deeper than this: each level is a call, and a file of
    // nothing but opening tags must not exhaust the stack.
    static constexpr int kMaxDepth = 256;

    // Called with the reader on a value's start element; on success it leaves the reader on that
    // element's end element, which lets the array and dict loops call nextElement for the next
    // sibling. The outermost container is depth 0, so 256 nested containers are read and the 257th
    // is refused; scalars have no limit.
    std::expected<PropertyListValue, QString> readValue(int depth) {
        const QString name = m_xml.name().toString();
        if ((name == u"array" || name == u"dict") && depth >= kMaxDepth) {
            return fail(QStringLiteral("values nest deeper than ") + QString::number(kMaxDepth) +
                        QStringLiteral(" levels"));
        }
        if (name == u"string") {
            const QString text = m_xml.readElementText();
            if (m_xml.hasError()) {
                return fail(QString());
            }
            return PropertyListValue(text);
        }
        if (name == u"integer") {
            bool ok = false;
            // Surrounding whitespace is trimmed, but a fraction or a number outside the qint64
            // range makes toLongLong report failure.
            const qint64 integer = m_xml.readElementText().trimmed().toLongLong(&ok);
            if (!ok) {
                return fail(QStringLiteral("an <integer> is not a whole number"));
            }
            return PropertyListValue(integer);
        }
        if (name == u"real") {
            bool ok = false;
            const double real = m_xml.readElementText().trimmed().toDouble(&ok);
            if (!ok) {
                return fail(QStringLiteral("a <real> is not a number"));
            }
            return PropertyListValue(real);
        }
        if (name == u"data") {
            // Line breaks and indentation between the base64 characters are layout.
            QByteArray text = m_xml.readElementText().toLatin1();
            text.replace(' ', "").replace('\t', "").replace('\n', "").replace('\r', "");
            // AbortOnBase64DecodingErrors turns any other stray character into a failure instead
            // of skipping it.
            auto decoded =
                QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
            if (m_xml.hasError() || !decoded) {
                return fail(QStringLiteral("a <data> is not base64"));
            }
            return PropertyListValue(std::move(*decoded));
        }
        if (name == u"true" || name == u"false") {
            // <true/> and <false/> must be empty: nextElement returns false at their end element
            // and true if a child element starts inside.
            if (nextElement() || m_xml.hasError()) {
                return fail(QStringLiteral("<") + name + QStringLiteral("/> holds something"));
            }
            return PropertyListValue(name == u"true");
        }
        if (name == u"array") {
            PropertyListValue::Array items;
            while (nextElement()) {
                auto item = readValue(depth + 1);
                if (!item) {
                    return item;
                }
                items.push_back(std::move(*item));
            }
            if (m_xml.hasError()) {
                return fail(QString());
            }
            return PropertyListValue(std::move(items));
        }
        if (name == u"dict") {
            PropertyListValue::Dictionary entries;
            // Entries must alternate <key> and value; a duplicate key keeps the later value,
            // because insert_or_assign replaces the earlier one.
            while (nextElement()) {
                if (m_xml.name() != u"key") {
                    return fail(QStringLiteral("a <dict> entry has no <key>"));
                }
                const QString key = m_xml.readElementText();
                // After readElementText the reader is on </key>, so nextElement must find the
                // value's start element; meeting </dict> instead means the key came last.
                if (m_xml.hasError() || !nextElement()) {
                    return fail(QStringLiteral("the key ") + key + QStringLiteral(" has no value"));
                }
                auto item = readValue(depth + 1);
                if (!item) {
                    return item;
                }
                entries.insert_or_assign(key, std::move(*item));
            }
            if (m_xml.hasError()) {
                return fail(QString());
            }
            return PropertyListValue(std::move(entries));
        }
        // Any other element, <date> included, ends the parse with the element's name.
        return fail(QStringLiteral("unsupported element <") + name + u'>');
    }

    QXmlStreamReader m_xml;
};

} // namespace

// The writer runs at depth 0, so the top value is not indented inside <plist>, and its text is
// encoded as UTF-8 to match the declaration.
std::expected<QByteArray, QString>
PropertyListSerialization::xmlData(const PropertyListValue& value) {
    Writer writer;
    if (auto written = writer.write(value, 0); !written) {
        return std::unexpected(written.error());
    }
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                             "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                             "<plist version=\"1.0\">\n") +
           writer.text().toUtf8() + QByteArrayLiteral("</plist>\n");
}

std::expected<PropertyListValue, QString>
PropertyListSerialization::propertyList(const QByteArray& xml) {
    return Reader(xml).document();
}

} // namespace wyndlark::platform
