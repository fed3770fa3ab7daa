/*
 * Puts the program's prompts up as Qt message boxes and file dialogs. Callers go through
 * instance(), which returns whatever g_current points to: the built-in g_platform, or the object
 * last given to setInstance.
 */
#include "UserPrompts.h"

#include "DesktopIdentity.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace {

class PlatformPrompts : public UserPrompts {
  public:
    void error(QWidget *parent, const QString &text) override {
        QMessageBox::critical(parent, applicationTitle(), text, QMessageBox::Ok);
    }

    void confirmOk(QWidget *parent, const QString &text) override {
        QMessageBox box(QMessageBox::Question, applicationTitle(), text, QMessageBox::Ok, parent);
        box.exec();
    }

    bool confirmOkCancel(QWidget *parent, const QString &text) override {
        QMessageBox box(QMessageBox::Question, applicationTitle(), text,
                        QMessageBox::Ok | QMessageBox::Cancel, parent);
        // Escape or closing the box counts as Cancel and gives false.
        return box.exec() == QMessageBox::Ok;
    }

    QString openFileName(QWidget *parent, const QString &title, const QString &directory,
                         const QString &filter) override {
        return QFileDialog::getOpenFileName(parent, title, directory, filter);
    }
};

PlatformPrompts g_platform;
UserPrompts *g_current = &g_platform;

} // namespace

UserPrompts &UserPrompts::instance() { return *g_current; }

// The object is not copied, so it must outlive its use here; pass nullptr before destroying it.
void UserPrompts::setInstance(UserPrompts *prompts) { g_current = prompts ? prompts : &g_platform; }
