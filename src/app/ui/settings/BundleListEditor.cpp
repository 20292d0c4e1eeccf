/*
 * Shows a list of identifiers that the owner holds and turns the user's input into requests back
 * to it. Typing and then Add or Return go through submit to the add callback, a running app picked
 * from the menu goes straight to that callback, and each row's remove button calls the remove
 * callback. The owner answers by calling setItems, which stores the list and rebuilds every row
 * from it. refreshNames rebuilds the rows without a change to the list. The menu is emptied and
 * refilled from RunningApps each time it is about to show, and rows and removeButton find rows
 * again by the object names and the property set when the rows were built.
 */
#include "app/ui/settings/BundleListEditor.h"

#include "app/ui/brand/LookPalette.h"
#include "app/ui/settings/RemoveButton.h"
#include "app/ui/settings/RunningApps.h"
#include "runtime/Text.h"

#include <QHBoxLayout>
#include <QLabel>

namespace wyndlark::ui {

BundleListEditor::BundleListEditor(const QString& title, Action add, Action remove, QWidget* parent)
    : QWidget(parent)
    , m_add(std::move(add))
    , m_remove(std::move(remove))
    , m_rows(new QVBoxLayout())
    , m_field(new BrandField(this))
    , m_addButton(new BrandButton(QStringLiteral("Add"), this))
    , m_menuButton(new QPushButton(this))
    , m_menu(new QMenu(m_menuButton)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QLabel(title, this);
    QFont headline = heading->font();
    headline.setWeight(QFont::DemiBold);
    heading->setFont(headline);
    column->addWidget(heading);
    m_rows->setContentsMargins(0, 0, 0, 0);
    // m_rows is made without a parent in the initializer list; the column takes ownership of it
    // here.
    column->addLayout(m_rows);

    auto* addRow = new QHBoxLayout();
    m_field->setPlaceholderText(QStringLiteral("Bundle identifier"));
    m_field->setAccessibleName(QStringLiteral("Bundle identifier"));
    addRow->addWidget(m_field, 1);
    addRow->addWidget(m_addButton);
    m_menuButton->setText(QStringLiteral("Add running app…"));
    m_menuButton->setAccessibleName(QStringLiteral("Add running app…"));
    m_menuButton->setMenu(m_menu);
    m_menuButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    addRow->addWidget(m_menuButton);
    column->addLayout(addRow);

    // Add starts disabled because the field starts empty. The lambda then keeps Add in step with
    // the same trimmed-empty test that submit makes, so a click never passes an empty identifier.
    m_addButton->setEnabled(false);
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_addButton->setEnabled(!text::trimmedSpacesAndTabs(text).isEmpty());
    });
    connect(m_field, &QLineEdit::returnPressed, this, &BundleListEditor::submit);
    connect(m_addButton, &QPushButton::clicked, this, &BundleListEditor::submit);
    // A menu of Qt's own: it takes the look through its palette.
    LookPalette::follow(*m_menu);
    // Nothing is remembered between openings: the running applications change.
    connect(m_menu, &QMenu::aboutToShow, this, &BundleListEditor::buildRunningMenu);
}

void BundleListEditor::setItems(const QStringList& items) {
    // Equal lists skip the rebuild, so the owner may call this after any configuration change
    // without the rows being torn down each time.
    if (items == m_items) {
        return;
    }
    m_items = items;
    rebuildRows();
}

void BundleListEditor::refreshNames() {
    rebuildRows();
}

void BundleListEditor::buildRunningMenu() {
    m_menu->clear();
    const auto entries = RunningApps::candidates(m_items);
    // With no candidates, the menu gets one disabled entry, so it never opens blank.
    if (entries.empty()) {
        m_menu->addAction(QStringLiteral("No other apps running"))->setEnabled(false);
    }
    for (const auto& entry : entries) {
        // The identifier is copied because entries is local and is gone by the time an action
        // fires; the actions themselves are deleted by clear the next time the menu opens.
        const QString bundleId = entry.bundleID;
        // A name is outside text: an "&" in it would mark a shortcut and vanish.
        QAction* action =
            m_menu->addAction(QString(entry.name).replace(u'&', QStringLiteral("&&")));
        action->setData(bundleId);
        connect(action, &QAction::triggered, this, [this, bundleId] { m_add(bundleId); });
    }
}

// Reads back the labels' text by object name, in layout order, which is the order of m_items.
QList<QStringList> BundleListEditor::rows() const {
    QList<QStringList> shown;
    for (int i = 0; i < m_rows->count(); ++i) {
        QWidget* row = m_rows->itemAt(i)->widget();
        shown << QStringList{row->findChild<QLabel*>(QStringLiteral("name"))->text(),
                             row->findChild<QLabel*>(QStringLiteral("identifier"))->text()};
    }
    return shown;
}

QToolButton* BundleListEditor::removeButton(const QString& bundleId) const {
    for (int i = 0; i < m_rows->count(); ++i) {
        QWidget* row = m_rows->itemAt(i)->widget();
        // Matches the property that rebuildRows sets and returns the first matching row's
        // QToolButton, which is its RemoveButton.
        if (row->property("bundleId").toString() == bundleId) {
            return row->findChild<QToolButton*>();
        }
    }
    return nullptr;
}

void BundleListEditor::submit() {
    const QString bundleId = text::trimmedSpacesAndTabs(m_field->text());
    if (bundleId.isEmpty()) {
        return;
    }
    // The owner receives the trimmed text, not what was typed.
    m_add(bundleId);
    // Cleared even when the owner found it listed already.
    m_field->clear();
}

void BundleListEditor::rebuildRows() {
    // Later: the click of a row's own remove button may be what rebuilds the rows.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        // Hidden at once so the old row disappears now, while deleteLater defers destruction until
        // control returns to the event loop.
        item->widget()->hide();
        item->widget()->deleteLater();
        // takeAt hands over only the layout item; deleting it leaves the widget to deleteLater.
        delete item;
    }
    for (const QString& bundleId : m_items) {
        auto* row = new QWidget(this);
        // removeButton looks the row up by this property.
        row->setProperty("bundleId", bundleId);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* names = new QVBoxLayout();
        names->setSpacing(1);
        // The readable name is fetched only when a row is built, which is why refreshNames has to
        // rebuild.
        auto* name = new QLabel(RunningApps::displayName(bundleId), row);
        name->setObjectName(QStringLiteral("name"));
        // Both labels take plain text, so a name or identifier is never read as markup.
        name->setTextFormat(Qt::PlainText);
        auto* identifier = new QLabel(bundleId, row);
        identifier->setObjectName(QStringLiteral("identifier"));
        identifier->setTextFormat(Qt::PlainText);
        identifier->setProperty("secondary", true);
        QFont caption = identifier->font();
        caption.setPixelSize(11);
        identifier->setFont(caption);
        names->addWidget(name);
        names->addWidget(identifier);
        line->addLayout(names, 1);
        auto* remove = new RemoveButton(row);
        remove->setAccessibleDescription(bundleId);
        // bundleId is captured by value, so each button removes its own row's identifier even
        // after m_items changes.
        connect(remove, &QToolButton::clicked, this, [this, bundleId] { m_remove(bundleId); });
        line->addWidget(remove);
        m_rows->addWidget(row);
    }
}

} // namespace wyndlark::ui
