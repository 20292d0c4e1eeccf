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
    // Types `text` a character at a time. Letters the keyboard lacks are first put on keys of
    // their own, where they stay: xdotool would map each onto a spare key only for the moment and
    // take it back at once, and an application that reads the keyboard's map after that reads no
    // letter at all.
    bool type(const QString& text) const;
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
    // Puts each keysym (a name such as "U00DF") on a key of its own that it keeps.
    bool addKeys(const QStringList& keysyms) const;

    QTemporaryDir m_frameBuffer;
    QProcess m_server;
    QString m_name;
    QString m_error;
    // The keysyms put on keys so far, in the order of the keys they are on.
    mutable QStringList m_addedKeys;
};

} // namespace wyndlark::testkit
