// SPDX-License-Identifier: MIT
#include "forms/kernel/ProgramTitle.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <unistd.h>

namespace forms {

namespace {

// Qt finds the running executable by turning its path into text and back; a
// file name that is not valid UTF-8 does not survive that, and Qt then gives
// none. The kernel's link to the executable still names it.
QString ExecutablePath() {
    if (QString path = QCoreApplication::applicationFilePath(); !path.isEmpty()) return path;
    char link[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", link, sizeof link);
    if (length <= 0) return {};
    return QFile::decodeName(QByteArray(link, static_cast<qsizetype>(length)));
}

} // namespace

QString TitleFromFileName(const QString& path) {
    QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0) name.truncate(dot);
    if (name.isEmpty()) return name;
    const qsizetype first = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(first) + name.mid(first).toLower();
}

QString ProgramTitle() { return TitleFromFileName(ExecutablePath()); }

} // namespace forms
