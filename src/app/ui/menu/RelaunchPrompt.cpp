#include "app/ui/menu/RelaunchPrompt.h"

#include "app/ui/brand/LookPalette.h"
#include "app/ui/components/UnitSpacing.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

namespace wyndlark::ui {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("RelaunchPrompt", text);
}

// About sixty characters a line: the message reads in a few lines instead of a narrow column
// as wide as the title. Never wider than half the screen the box opens on.
constexpr int kMeasure = 60;

void widenForMessage(QMessageBox& box, QLabel& message) {
    int width = message.fontMetrics().averageCharWidth() * kMeasure;
    if (const QScreen* screen = box.screen()) {
        width = std::min(width, screen->availableGeometry().width() / 2);
    }
    message.setMinimumWidth(width);
}

} // namespace

RelaunchPrompt::RelaunchPrompt(const QString& browser)
    : title(tr("Quit and relaunch %1?").arg(browser))
    , message(tr("Wyndlark quits %1 and opens it again with the two flags that stop it throttling "
                 "hidden windows. Your windows and tabs come back only if %1 is set to reopen "
                 "them on startup. If %1 has not quit after %2 s, nothing is relaunched.")
                  .arg(browser, QString::number(10))) {}

bool RelaunchPrompt::askBeforeRelaunch(const QString& browser) {
    const RelaunchPrompt prompt(browser);
    QMessageBox box(QMessageBox::Warning, prompt.title, prompt.title);
    // The browser's name is text from outside.
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(UnitSpacing::keepTogether(prompt.message));
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
        widenForMessage(box, *informative);
    }
    LookPalette::follow(box);
    QPushButton* relaunch = box.addButton(tr("Quit and relaunch"), QMessageBox::AcceptRole);
    box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(relaunch);
    // In front of whatever application the user was in: the question comes from the menu bar.
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
    return box.clickedButton() == relaunch;
}

} // namespace wyndlark::ui
