// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <vector>

namespace forms {

// Qt ends the process with abort() when it cannot open a display, and says
// why in English. While it starts, its messages are held back. When it fails,
// the program ends with exit code 1 and writes one German line, then Qt's
// messages unchanged, then, when the cause is a missing platform plugin, a
// German line on how to get it or go around it. Otherwise the messages are
// passed on as they came once the start is over.
class StartUpMessages {
public:
    StartUpMessages();
    ~StartUpMessages();

    StartUpMessages(const StartUpMessages&) = delete;
    StartUpMessages& operator=(const StartUpMessages&) = delete;

private:
    struct Held {
        QtMsgType type;
        const char* file;
        int line;
        const char* function;
        const char* category;
        QString message;
    };

    static void Hold(QtMsgType type, const QMessageLogContext& context, const QString& message);
    [[noreturn]] static void EndForFailedStart();
    static void PassOn(const Held& held);

    static inline QtMessageHandler previous_ = nullptr;
    static inline std::vector<Held> held_;
};

// The German line for Qt's messages at a failed start that name a platform
// plugin Qt could not find ("Could not find the Qt platform plugin "wayland"
// in """): the Debian package that has it, where there is one, and how to
// start on X11 instead. Empty when no message names a missing plugin.
QString MissingPluginAdvice(const QStringList& messages);

// Once the start is over: when Qt's connection to the X server breaks, its
// platform plugin says so in English ("The X11 connection broke ...") and
// ends the process with exit code 1, which no message handler can keep it
// from. One German line goes first, then Qt's lines as they were.
void SayInGermanWhenTheDisplayGoes();

// Whether `message` is the X11 plugin's word that its connection broke.
bool IsBrokenDisplayConnection(const QString& message);

} // namespace forms
