#pragma once

#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <optional>

namespace wyndlark::testkit {

// An X server of the test's own (Xvfb) with one screen of the given size, and its pointer and
// keyboard driven through xdotool as a person would: the window system decides which window gets
// each event. The server stops with the object, and with the test process if that dies first.
class VirtualDisplay {
public:
    explicit VirtualDisplay(QSize size);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Empty when the server runs; otherwise what went wrong.
    [[nodiscard]] const QString& error() const { return m_error; }
    // The display's name for DISPLAY (":12").
    [[nodiscard]] const QString& name() const { return m_name; }

    // What the screen shows now; a null image when it cannot be read.
    [[nodiscard]] QImage grab() const;

    // Runs xdotool on this display with `arguments`; whether it succeeded. A failure is reported
    // to the running test with xdotool's own message.
    bool xdotool(const QStringList& arguments) const;
    // A click of the left button at `at`, in screen pixels.
    bool click(QPoint at) const;
    // The left button held at `at` for `length`, then released.
    bool press(QPoint at, std::chrono::milliseconds length) const;
    // Presses and releases each key in turn, named as X names them ("Tab", "Return", "1").
    bool keys(const QStringList& names) const;
    // The window that has the keyboard focus: its title and the process it names as its own;
    // absent when no window of a client that names itself has it.
    struct FocusedWindow {
        qint64 pid = 0;
        QString title;
        bool operator==(const FocusedWindow&) const = default;
    };
    [[nodiscard]] std::optional<FocusedWindow> focusedWindow() const;

private:
    [[nodiscard]] QProcessEnvironment environment() const;

    QTemporaryDir m_frameBuffer;
    QProcess m_server;
    QString m_name;
    QString m_error;
};

} // namespace wyndlark::testkit
