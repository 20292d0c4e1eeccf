#pragma once

#include "app/ui/components/BrandButton.h"
#include "app/ui/components/BrandField.h"

#include <QMenu>
#include <QPushButton>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>

namespace wyndlark::ui {

// A list of application identifiers as the settings edit it: a heading, one row per identifier
// (its readable name above it and a remove button), and an add row: a field for an identifier,
// "Add", and a menu of the applications running now. The editor changes no list itself: it asks
// its owner through `add` and `remove`, and shows what `setItems` gives it. The typed text lives
// here, so it stays while the form lives. Main thread.
class BundleListEditor final : public QWidget {
    Q_OBJECT

public:
    using Action = std::function<void(const QString& bundleId)>;

    BundleListEditor(const QString& title, Action add, Action remove, QWidget* parent = nullptr);

    // Shows `items`, in that order; the rows are rebuilt only when the list changed.
    void setItems(const QStringList& items);
    // Reads the rows' names again (an application launched or ended).
    void refreshNames();

    [[nodiscard]] BrandField& field() const { return *m_field; }
    [[nodiscard]] BrandButton& addButton() const { return *m_addButton; }
    [[nodiscard]] QMenu& runningMenu() const { return *m_menu; }
    // Builds the menu's content as opening it does.
    void buildRunningMenu();
    // The rows as shown: name, then identifier.
    [[nodiscard]] QList<QStringList> rows() const;
    // The remove button of the row of `bundleId`; null when there is none.
    [[nodiscard]] QToolButton* removeButton(const QString& bundleId) const;

private:
    void submit();
    void rebuildRows();

    Action m_add;
    Action m_remove;
    QStringList m_items;
    QVBoxLayout* m_rows;
    BrandField* m_field;
    BrandButton* m_addButton;
    // A push button keeps room for its menu's arrow beside the title.
    QPushButton* m_menuButton;
    QMenu* m_menu;
};

} // namespace wyndlark::ui
