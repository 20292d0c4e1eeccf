/*
 * Runs a private Xvfb server for one test and acts on it through command-line tools. The
 * constructor starts the server and keeps the display number it prints as the name every later
 * call puts in DISPLAY; on failure the name stays empty and m_error says why. Screenshots are read
 * back from the file Xvfb keeps in a temporary folder, and input goes through xdotool, with
 * letters past 0x7e first given spare keys by rewriting the server's keymap with xkbcomp.
 */
#include "support/desktop/VirtualDisplay.h"

#include "support/ProgramRun.h"

#include <QFile>
#include <QtEndian>
#include <array>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/prctl.h>

namespace wyndlark::testkit {
namespace {

// The server's screen as Xvfb keeps it in its frame-buffer folder: an X window dump (a header of
// big-endian 32-bit fields, a colour map, then the rows). Only what Xvfb writes for a 24-bit
// screen is read: 32 bits a pixel, least significant byte first.
QImage decodeWindowDump(const QByteArray& dump) {
    constexpr int kFields = 25;
    if (dump.size() < kFields * 4) {
        return {};
    }
    std::array<quint32, kFields> field{};
    for (int i = 0; i < kFields; ++i) {
        // Each field is four bytes, big-endian whatever the byte order of the pixels.
        field[static_cast<std::size_t>(i)] = qFromBigEndian<quint32>(dump.constData() + i * 4);
    }
    const quint32 headerSize = field[0];
    const quint32 width = field[4];
    const quint32 height = field[5];
    const quint32 byteOrder = field[7];
    const quint32 bitsPerPixel = field[11];
    const quint32 bytesPerLine = field[12];
    const quint32 colours = field[19];
    // The rows start after the header and the colour map, whose entries take 12 bytes each: a
    // 100-byte header with 256 colours puts them at byte 3172.
    const qint64 pixels = qint64(headerSize) + qint64(colours) * 12;
    // Anything but 32-bit, least-significant-first pixels is refused, as is a file too short for
    // every row: a 1024x768 screen with 4096-byte lines needs 3145728 bytes past that offset.
    if (bitsPerPixel != 32 || byteOrder != 0 || width == 0 || height == 0 ||
        bytesPerLine < width * 4 || pixels + qint64(bytesPerLine) * height > dump.size()) {
        return {};
    }
    const QImage rows(reinterpret_cast<const uchar*>(dump.constData() + pixels),
                      static_cast<int>(width), static_cast<int>(height),
                      static_cast<qsizetype>(bytesPerLine), QImage::Format_RGB32);
    // The image only borrows the dump's bytes; copy() gives one that owns its pixels after the
    // dump is gone.
    return rows.copy();
}

} // namespace

VirtualDisplay::VirtualDisplay(QSize size) {
    // The server writes its display number to its standard output once it takes connections;
    // it picks one no other server holds, so tests side by side each get their own.
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The server is killed if the test process dies without this object's destructor running.
    m_server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // -noreset keeps the server up when its last client leaves; -fbdir makes it keep the screen in
    // a file that grab reads.
    m_server.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                    QStringLiteral("0"),
                    QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
                    QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-fbdir"),
                    m_frameBuffer.path(), QStringLiteral("-noreset")});
    QByteArray number;
    // Reads until a newline arrives or 10 seconds pass with no output, since the number may come
    // in several pieces.
    while (!number.contains('\n') && m_server.waitForReadyRead(10000)) {
        number += m_server.readAllStandardOutput();
    }
    bool ok = false;
    // No output, or output that is not a number, fails the parse and leaves m_name empty.
    const int display = number.trimmed().toInt(&ok);
    if (!ok) {
        m_error = QStringLiteral("Xvfb did not start: ") + m_server.errorString();
        return;
    }
    m_name = QStringLiteral(":") + QString::number(display);
}

VirtualDisplay::~VirtualDisplay() {
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
}

QImage VirtualDisplay::grab() const {
    // Xvfb_screen0 is the file of screen 0 in the -fbdir folder, read afresh on each grab.
    QFile dump(m_frameBuffer.filePath(QStringLiteral("Xvfb_screen0")));
    if (!dump.open(QIODevice::ReadOnly)) {
        return {};
    }
    return decodeWindowDump(dump.readAll());
}

QProcessEnvironment VirtualDisplay::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_name);
    return environment;
}

bool VirtualDisplay::xdotool(const QStringList& arguments) const {
    const ProgramRun run = runProgram(QStringLiteral("xdotool"), arguments, {}, environment());
    // A non-zero exit is reported as a non-fatal test failure with xdotool's error output.
    if (run.status != 0) {
        ADD_FAILURE() << "xdotool " << arguments.join(' ').toStdString() << ": "
                      << run.err.toStdString();
        return false;
    }
    return true;
}

std::optional<VirtualDisplay::FocusedWindow> VirtualDisplay::focusedWindow() const {
    // The chained commands keep the focused window on xdotool's stack, which %1 refers to, so pid
    // and name come from one run on two lines.
    const ProgramRun run =
        runProgram(QStringLiteral("xdotool"),
                   {QStringLiteral("getwindowfocus"), QStringLiteral("getwindowpid"),
                    QStringLiteral("%1"), QStringLiteral("getwindowname"), QStringLiteral("%1")},
                   {}, environment());
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    bool ok = false;
    const qint64 pid = lines.value(0).toLongLong(&ok);
    // Output of 4242, a newline, then Calculator gives pid 4242 and name Calculator; a non-numeric
    // first line or no second line gives absent.
    if (run.status != 0 || !ok || lines.size() < 2) {
        return std::nullopt;
    }
    return FocusedWindow{pid, lines.at(1)};
}

// Without --sync on the moves: it would wait for ever for a pointer that is already there, and
// the server handles the move before the button all the same.
bool VirtualDisplay::click(QPoint at) const {
    return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                    QStringLiteral("click"), QStringLiteral("1")});
}

bool VirtualDisplay::press(QPoint at, std::chrono::milliseconds length) const {
    // Seconds for xdotool's sleep: a length of 250 ms becomes 0.25.
    return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                    QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"),
                    QString::number(static_cast<double>(length.count()) / 1000.0),
                    QStringLiteral("mouseup"), QStringLiteral("1")});
}

bool VirtualDisplay::keys(const QStringList& names) const {
    // 50 ms between keys, each name being an X key name such as Return or ctrl+a.
    return xdotool(
        QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50")} +
        names);
}

bool VirtualDisplay::type(const QString& text) const {
    QStringList missing;
    for (const char32_t letter : text.toUcs4()) {
        // A letter becomes its Unicode keysym name: é, 0xe9, gives U00E9.
        const QString keysym =
            QStringLiteral("U%1").arg(static_cast<uint>(letter), 4, 16, QLatin1Char('0')).toUpper();
        // Letters up to 0x7e are left to the keymap; each other letter is listed once, unless an
        // earlier call already gave it a key.
        if (letter > 0x7e && !m_addedKeys.contains(keysym) && !missing.contains(keysym)) {
            missing << keysym;
        }
    }
    if (!missing.isEmpty() && !addKeys(missing)) {
        return false;
    }
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

bool VirtualDisplay::addKeys(const QStringList& keysyms) const {
    // Keycodes 248 to 255, named I248 to I255, are of keys no laptop keyboard has.
    constexpr int kFirstKey = 248;
    constexpr int kKeys = 8;
    // Spare keys are used up across calls: with 6 given already, 3 more fail and the keymap is
    // left alone.
    if (m_addedKeys.size() + keysyms.size() > kKeys) {
        ADD_FAILURE() << "more letters than spare keys: " << keysyms.join(' ').toStdString();
        return false;
    }
    const ProgramRun dumped =
        runProgram(QStringLiteral("xkbcomp"), {QStringLiteral("-xkb"), m_name, QStringLiteral("-")},
                   {}, environment());
    QString keymap = dumped.out;
    const qsizetype symbols = keymap.indexOf(QStringLiteral("xkb_symbols"));
    // The end of the xkb_symbols section is the first line starting with }; after its name.
    const qsizetype end = symbols < 0 ? -1 : keymap.indexOf(QStringLiteral("\n};"), symbols);
    if (dumped.status != 0 || end < 0) {
        ADD_FAILURE() << "xkbcomp gave no keymap: " << dumped.err.toStdString();
        return false;
    }
    // Set last in the symbols, each key's own replaces what the keymap had there.
    QString keys;
    for (const QString& keysym : keysyms) {
        // The keycode follows the count already given: with 2 taken, the next keysym goes on I250.
        keys += QStringLiteral("\n    key <I%1> { [ %2 ] };")
                    .arg(kFirstKey + m_addedKeys.size())
                    .arg(keysym);
        m_addedKeys << keysym;
    }
    keymap.insert(end, keys);
    // -w 0 keeps xkbcomp's warnings out; the rewritten keymap goes in on standard input and
    // replaces the server's.
    const ProgramRun loaded =
        runProgram(QStringLiteral("xkbcomp"),
                   {QStringLiteral("-w"), QStringLiteral("0"), QStringLiteral("-"), m_name},
                   keymap.toUtf8(), environment());
    if (loaded.status != 0) {
        ADD_FAILURE() << "xkbcomp could not load the keymap: " << loaded.err.toStdString();
        return false;
    }
    return true;
}

} // namespace wyndlark::testkit
