#pragma once
// What the window borrows from the desktop it runs on: Qt's own texts in
// Chinese (the message box's button, an edit box's context menu) and the
// program's icon for the title bar and the task bar.

#include <QIcon>

namespace quorvex::qt {

// Loads Qt's zh_CN catalogue from Qt's translations folder into the running
// application, once; later calls do nothing. False when the catalogue is missing
// (Qt's texts then stay English).
bool installQtTranslations();

// The installed icon from the icon theme, else the copy built into the program,
// so a run from the build tree shows it too.
QIcon applicationIcon();

} // namespace quorvex::qt
