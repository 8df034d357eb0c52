/*
 * Entry point: imports the QML plugin statically, then hands control to runWindowProgram.
 */
#include "shell/WindowProgram.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(CompactraPlugin)

int main(int argc, char* argv[])
{
    return compactra::runWindowProgram(argc, argv);
}
