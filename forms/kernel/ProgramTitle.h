// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace forms {

// The program title, the caption of every error box. It comes from the
// program's file name so that a renamed copy names itself: the file name
// without its directory and without everything from its first "."; the first
// character keeps its case, all others become lower case.
QString TitleFromFileName(const QString& path);

// The title of the running executable; needs the application object.
QString ProgramTitle();

} // namespace forms
