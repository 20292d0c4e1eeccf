#pragma once

#include <QLayout>
#include <QList>

namespace wyndlark::ui {

// Lays its items out left to right in rows that wrap at the layout's width (FlowRows), each item
// at its size hint, top-aligned. Its height follows its width; the height it is given is not
// looked at. Main thread only.
class FlowLayout final : public QLayout {
    Q_OBJECT

public:
    explicit FlowLayout(double spacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    [[nodiscard]] int count() const override { return static_cast<int>(m_items.size()); }
    [[nodiscard]] QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    [[nodiscard]] Qt::Orientations expandingDirections() const override { return {}; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    // All in one row: the size for an unbounded width.
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    [[nodiscard]] std::vector<QSizeF> itemSizes() const;
    [[nodiscard]] QSize margined(QSizeF size) const;

    double m_spacing;
    QList<QLayoutItem*> m_items;
};

} // namespace wyndlark::ui
