/*
 * Runs the resume mode. It checks the mode word and the lifetime, then arms the end timer. It
 * reads and validates all of standard input, resumes each entry through ProcessSignaling, and maps
 * each report to one word per pid. Exit status is 0 only when every entry was resumed or gone, 1
 * otherwise, and 64 for any rejected input.
 */
#include "app/modes/ResumeFrozenCommand.h"

#include "app/modes/ModeRunner.h"

#include <QStringDecoder>
#include <algorithm>

namespace wyndlark {

namespace {

const QString kMode = QString::fromLatin1(ResumeFrozenCommand::mode);

// The report's lists are checked in a fixed order, so a pid found in two lists takes the earlier
// word. A pid in none of them reads "unverifiable".
const char* wordFor(qint32 pid, const ResumeReport& report) {
    const auto holds = [pid](const std::vector<qint32>& pids) {
        return std::find(pids.begin(), pids.end(), pid) != pids.end();
    };
    if (holds(report.resumed)) {
        return "resumed";
    }
    if (holds(report.gone)) {
        return "gone";
    }
    if (holds(report.failed)) {
        return "failed";
    }
    if (holds(report.unobserved)) {
        return "unobserved";
    }
    return "unverifiable";
}

} // namespace

std::optional<ResumeFrozenCommand::Output> ResumeFrozenCommand::run(const QStringList& args,
                                                                    const Input& input,
                                                                    ProcessSignaling& control,
                                                                    const EndAfter& endAfter) {
    if (args.isEmpty() || args.front() != kMode) {
        return std::nullopt;
    }
    if (args.size() != 2) {
        return usage();
    }
    const auto seconds = lifetime(args.at(1));
    if (!seconds) {
        return usage();
    }
    // Armed before input is read, so a caller that never closes standard input cannot keep the
    // process alive past the limit.
    endAfter(*seconds);

    // A byte-order mark is kept as a character, so it fails the first pid instead of vanishing.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const QByteArray bytes = input();
    // Checked on the raw bytes before decoding. Input may return maxInput + 1 bytes precisely so
    // that this test can see the excess.
    if (bytes.size() > maxInput) {
        return usage();
    }
    const QString text = decoder.decode(bytes);
    // Invalid UTF-8 rejects the whole input instead of being replaced with substitute characters.
    if (decoder.hasError()) {
        return usage();
    }
    const auto entries = parse(text);
    if (!entries) {
        return usage();
    }

    Output output;
    bool allSettled = true;
    for (const FrozenProcess& process : *entries) {
        // One entry per call, so each report concerns that one pid only.
        const ResumeReport report = control.resume({process});
        const QString word = QString::fromLatin1(wordFor(process.pid, report));
        // Lines keep the input order, and every entry is attempted even after one is unsettled.
        allSettled = allSettled && (word == u"resumed" || word == u"gone");
        output.lines << QString::number(process.pid) + u' ' + word;
    }
    output.status = allSettled ? 0 : 1;
    return output;
}

std::optional<std::uint32_t> ResumeFrozenCommand::lifetime(const QString& seconds) {
    // Four or more characters are refused before any value is built, which also keeps the
    // arithmetic far from overflow.
    if (seconds.isEmpty() || seconds.size() > 3) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const QChar c : seconds) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint32_t>(c.unicode() - u'0');
    }
    // For example, "045" gives 45, while "0" and "301" are both refused here.
    if (value < 1 || value > maxLifetime) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::vector<FrozenProcess>> ResumeFrozenCommand::parse(const QString& text) {
    // An empty input fails here, as does input whose last line lacks its line feed.
    if (!text.endsWith(u'\n')) {
        return std::nullopt;
    }
    std::vector<FrozenProcess> entries;
    // Dropping the final line feed before splitting avoids a trailing empty field: "a\nb\n" gives
    // "a" and "b". A blank line in the middle is still passed to decodeLine.
    for (const QString& line : text.chopped(1).split(u'\n')) {
        auto parsed = FrozenProcess::decodeLine(line);
        if (!parsed) {
            return std::nullopt;
        }
        entries.push_back(std::move(*parsed));
    }
    return entries;
}

ResumeFrozenCommand::Output ResumeFrozenCommand::usage() {
    ModeRunner::writeUsage(QStringLiteral("usage: Wyndlark ") + kMode +
                           QStringLiteral(" <seconds 1-") + QString::number(maxLifetime) +
                           QStringLiteral("> < entries, one line each: <pid> <startedAt> "
                                          "<startedAtMicros> <bootSession>"));
    // 64 is the usage status this mode shares with the other modes.
    return Output{{QStringLiteral("usage")}, 64};
}

} // namespace wyndlark
