/*
 * Helpers for view tests that make rendering independent of the machine and write rendered views
 * to disk for a person to inspect. prepareViewProcess must run before the QApplication exists,
 * because it sets the platform plugin and calls OrbeMotor's pre-application configuration;
 * pinViewFonts runs after the application exists. backgroundLightness lets a test check which
 * appearance an image was drawn in by taking its median lightness. saveScreenshot renders a single
 * widget, and saveScreen renders a simulated desktop with windows on it. Both draw into a 2x
 * image, write it to WYNDLARK_SCREENSHOT_DIR/<area>/<state>.png, and return a null image when the
 * folder or file cannot be written.
 */
#include "support/ui/Screenshot.h"

#include "app/ui/orb/OrbeMotor.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QLayout>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <algorithm>
#include <ctime>
#include <vector>

namespace wyndlark::testkit {

void prepareViewProcess() {
    // Plain widgets draw offscreen unless the run asks for a display (views that need OpenGL run
    // under Xvfb); listing the tests, too, must not need one.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Setting TZ alone does not change the C library's cached zone in a running process, so tzset
    // follows to make local-time conversions use UTC.
    qputenv("TZ", "UTC");
    ::tzset();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ui::OrbeMotor::configureBeforeApplication();
}

void pinViewFonts() {
    QFont font(QStringLiteral("DejaVu Sans"));
    // A pixel size, unlike a point size, does not scale with the screen's DPI, so text metrics
    // match on every host.
    font.setPixelSize(13);
    font.setHintingPreference(QFont::PreferNoHinting);
    QApplication::setFont(font);
}

QColor windowBackdrop(bool dark) {
    return dark ? QColor(0x1E, 0x1E, 0x20) : QColor(0xEC, 0xEC, 0xEE);
}

// Finds the median by partial selection rather than a full sort. For lightness values 10, 200, 10,
// 10, the element at index 2 after nth_element is 10. With an even count, the upper of the two
// middle values is taken. An image with no pixels gives 0.
int backgroundLightness(const QImage& image) {
    std::vector<int> lightness;
    lightness.reserve(static_cast<std::size_t>(image.width()) * image.height());
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            lightness.push_back(image.pixelColor(x, y).lightness());
        }
    }
    if (lightness.empty()) {
        return 0;
    }
    const auto middle = lightness.begin() + static_cast<std::ptrdiff_t>(lightness.size() / 2);
    std::nth_element(lightness.begin(), middle, lightness.end());
    return *middle;
}

QImage saveScreenshot(QWidget& widget, const QString& area, const QString& state,
                      const QColor& backdrop) {
    // WA_Resized is unset until something sizes the widget explicitly. expandedTo(1, 1) keeps an
    // invalid or zero size hint from producing an empty image.
    if (widget.size().isEmpty() || !widget.testAttribute(Qt::WA_Resized)) {
        widget.resize(widget.sizeHint().expandedTo(QSize(1, 1)));
    }
    // Polishing and activating the layout gives a widget that was never shown its style and child
    // geometry before it is rendered.
    widget.ensurePolished();
    if (QLayout* layout = widget.layout()) {
        layout->activate();
    }
    constexpr double kRatio = 2.0;
    // A 420 x 300 point widget becomes an 840 x 600 pixel image. The device pixel ratio lets the
    // painter keep working in points.
    QImage image(widget.size() * kRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kRatio);
    // A new QImage holds uninitialised memory, so the backdrop is filled first; it shows wherever
    // the widget leaves pixels transparent.
    image.fill(backdrop);
    {
        // The painter is scoped so that it ends, and all drawing is done, before the image is
        // saved.
        QPainter painter(&image);
        // Only DrawChildren is passed, without DrawWindowBackground, so the widget's own window
        // background is skipped and the backdrop stands in for it.
        widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    const QString folder = QStringLiteral(WYNDLARK_SCREENSHOT_DIR "/") + area;
    if (!QDir().mkpath(folder) ||
        !image.save(folder + QStringLiteral("/") + state + QStringLiteral(".png"))) {
        return {};
    }
    return image;
}

QImage saveScreen(const std::vector<QWidget*>& windows, const QSizeF& size,
                  std::optional<QSizeF> notch, const QString& area, const QString& state) {
    constexpr double kRatio = 2.0;
    QImage image((size * kRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kRatio);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient desktop(0, 0, size.width(), size.height());
        desktop.setColorAt(0, QColor(0x3A, 0x5A, 0x8C));
        desktop.setColorAt(1, QColor(0x1C, 0x2A, 0x44));
        painter.fillRect(QRectF(QPointF(), size), desktop);
        // The menu bar is at least 24 points tall. A notch 37 points high makes it 37.
        const double bar = std::max(24.0, notch ? notch->height() : 0.0);
        painter.fillRect(QRectF(0, 0, size.width(), bar), QColor(255, 255, 255, 90));
        if (notch && notch->width() > 0) {
            QPainterPath housing;
            // The housing starts 10 points above the image and is 10 points taller than the notch,
            // so only its lower corners show rounded. It is centred: a 200 point notch on a 1512
            // point screen starts at x 656.
            housing.addRoundedRect(QRectF((size.width() - notch->width()) / 2, -10, notch->width(),
                                          notch->height() + 10),
                                   10, 10);
            painter.fillPath(housing, Qt::black);
        }
        // Windows are painted in vector order, so a later one covers an earlier one where they
        // overlap.
        for (QWidget* window : windows) {
            if (!window->isVisible()) {
                continue;
            }
            window->render(&painter, window->geometry().topLeft(), QRegion(),
                           QWidget::DrawChildren);
        }
    }
    const QString folder = QStringLiteral(WYNDLARK_SCREENSHOT_DIR "/") + area;
    if (!QDir().mkpath(folder) ||
        !image.save(folder + QStringLiteral("/") + state + QStringLiteral(".png"))) {
        return {};
    }
    return image;
}

} // namespace wyndlark::testkit
