#pragma once

#include "app/ui/brand/Animator.h"

#include <QAbstractButton>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace wyndlark::ui {

// A segmented picker over a list of values: one segment per value, titled by the label function
// (verbatim), on a track capsule; the selected segment sits on a dark (light appearance) or lime
// (dark) capsule that glides to a newly selected segment with `Motion.snappy`, or jumps under
// Reduce Motion. A selection that is none of the values selects no segment and draws no capsule.
// Each segment is a button to assistive technologies, the selected one checked. Main thread only.
class BrandSegmented final : public QWidget {
    Q_OBJECT

public:
    using Label = std::function<QString(const QVariant&)>;

    static constexpr double kSpacing = 2;
    static constexpr double kPadding = 3;

    BrandSegmented(std::vector<QVariant> values, QVariant selection, Label label, bool reduceMotion,
                   QWidget* parent = nullptr);

    [[nodiscard]] const QVariant& selection() const { return m_selection; }
    // Selects `value` (whether or not it is one of the values); tells nobody.
    void setSelection(const QVariant& value);
    void setReduceMotion(bool reduceMotion) { m_reduceMotion = reduceMotion; }
    [[nodiscard]] QAbstractButton& segment(std::size_t index) const {
        return *m_segments.at(index);
    }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // A click on a segment: the value it stands for, also when it was selected already.
    void selected(const QVariant& value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] std::optional<std::size_t> selectedIndex() const;
    void placeSegments();
    void followSelection(bool animated);

    std::vector<QVariant> m_values;
    QVariant m_selection;
    bool m_reduceMotion;
    std::vector<QAbstractButton*> m_segments;
    AnimatedValue m_capsuleX;
    AnimatedValue m_capsuleWidth;
    bool m_capsuleShown = false;
};

} // namespace wyndlark::ui
