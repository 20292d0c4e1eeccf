/*
 * Checks the Symbols paths: each symbol's path is non-empty, fits the square centred in the rect
 * it is given, fills a coverage image no other symbol fills exactly, and keeps its holes open at
 * sampled points. An empty rect gives an empty path. SymbolSheet paints every symbol at two sizes
 * and in two colours, once per appearance, for screenshots.
 */
#include "app/ui/components/Symbols.h"
#include "app/ui/brand/Theme.h"
#include "support/ui/Screenshot.h"

#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

namespace wyndlark::ui {
namespace {

TEST(SymbolsTest, EverySymbolFillsItsOwnShapeInsideTheSquareItIsGiven) {
    const QRectF rect(10, 20, 48, 32); // a 32 pt square centred in it: x 18…50
    std::vector<QImage> drawn;
    for (const Symbol symbol : Symbols::kAll) {
        const QPainterPath path = Symbols::path(symbol, rect);
        const int index = static_cast<int>(symbol);
        ASSERT_FALSE(path.isEmpty()) << index;
        // Only the bounding box is checked against the square, so a path may leave parts of the
        // square unfilled.
        EXPECT_TRUE(QRectF(18, 20, 32, 32).contains(path.boundingRect())) << index;
        // Each path is filled into its own 64 × 64 alpha image and compared with every earlier
        // one, so two symbols drawing the same pixels fail even if their paths are built
        // differently.
        QImage coverage(64, 64, QImage::Format_Alpha8);
        coverage.fill(0);
        QPainter painter(&coverage);
        painter.fillPath(path, Qt::black);
        painter.end();
        for (const QImage& other : drawn) {
            EXPECT_NE(coverage, other) << "symbol " << index << " repeats another";
        }
        drawn.push_back(coverage);
    }
    // The ring's inside is open, wound against its outside; the battery's empty half is open.
    EXPECT_FALSE(Symbols::path(Symbol::crossInCircle, {0, 0, 24, 24}).contains(QPointF(12, 4.5)));
    EXPECT_TRUE(Symbols::path(Symbol::crossInCircle, {0, 0, 24, 24}).contains(QPointF(12, 2)));
    EXPECT_FALSE(Symbols::path(Symbol::halfBattery, {0, 0, 24, 24}).contains(QPointF(15, 12)));
    EXPECT_TRUE(Symbols::path(Symbol::halfBattery, {0, 0, 24, 24}).contains(QPointF(6, 12)));
    EXPECT_TRUE(Symbols::path(Symbol::gear, {0, 0, 24, 24}).contains(QPointF(12, 6)));
    EXPECT_FALSE(Symbols::path(Symbol::gear, {0, 0, 24, 24}).contains(QPointF(12, 12)));
    // An empty rect yields an empty path rather than a degenerate shape.
    EXPECT_TRUE(Symbols::path(Symbol::cross, {}).isEmpty());
    // The moon's z rises from its hollow; the speaker's slash crosses it through a gap.
    const QPainterPath moon = Symbols::path(Symbol::sleepingMoon, {0, 0, 24, 24});
    EXPECT_TRUE(moon.contains(QPointF(18.5, 5)));
    EXPECT_TRUE(moon.contains(QPointF(5, 16)));
    EXPECT_FALSE(moon.contains(QPointF(14, 11)));
    const QPainterPath speaker = Symbols::path(Symbol::slashedSpeaker, {0, 0, 24, 24});
    EXPECT_TRUE(speaker.contains(QPointF(12, 12)));
    EXPECT_TRUE(speaker.contains(QPointF(10, 17)));
    EXPECT_FALSE(speaker.contains(QPointF(10.8, 13.2)));
}

class SymbolSheet : public QWidget {
public:
    explicit SymbolSheet(Appearance appearance)
        : m_appearance(appearance) {
        // One 44 pt column per symbol plus an 8 pt left margin; 52 tall holds the 18 pt row at y 6
        // and the 13 pt row at y 30.
        resize(44 * static_cast<int>(std::size(Symbols::kAll)) + 8, 52);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        double x = 8;
        for (const Symbol symbol : Symbols::kAll) {
            // The top row uses the text colour and the bottom row the warning colour, each
            // resolved for the sheet's appearance.
            Symbols::paint(painter, symbol, QRectF(x, 6, 18, 18),
                           Theme::text.resolve(m_appearance));
            Symbols::paint(painter, symbol, QRectF(x, 30, 13, 13),
                           Theme::warning.resolve(m_appearance));
            x += 44;
        }
    }

private:
    Appearance m_appearance;
};

TEST(SymbolsTest, Screenshots) {
    for (const bool dark : {false, true}) {
        SymbolSheet sheet(dark ? Appearance::dark : Appearance::light);
        // saveScreenshot must return a non-null image for each appearance.
        EXPECT_FALSE(testkit::saveScreenshot(sheet, "symbols", dark ? "all-dark" : "all-light",
                                             testkit::windowBackdrop(dark))
                         .isNull());
    }
}

} // namespace
} // namespace wyndlark::ui
