#pragma once

#include <QString>

class QWidget;

// The modal questions and notices the program puts to the user. The program uses the
// platform's message boxes and file dialog; scenario tests install a scripted stand-in.
class UserPrompts {
  public:
    virtual ~UserPrompts() = default;

    // Error box with a single OK button.
    virtual void error(QWidget *parent, const QString &text) = 0;
    // Confirmation box with a single OK button.
    virtual void confirmOk(QWidget *parent, const QString &text) = 0;
    // Confirmation box with OK and Cancel; true for OK.
    virtual bool confirmOkCancel(QWidget *parent, const QString &text) = 0;
    // File-open dialog; an empty result means cancelled. filter uses Qt's "Name (*.ext)" form.
    virtual QString openFileName(QWidget *parent, const QString &title, const QString &directory,
                                 const QString &filter) = 0;

    static UserPrompts &instance();
    // Installs a stand-in (nullptr restores the platform's dialogs). Not owned.
    static void setInstance(UserPrompts *prompts);
};
