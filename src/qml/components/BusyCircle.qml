import QtQuick
import QtQuick.Controls.Basic
import Compactra

// What a tool's body shows while it works: a centred progress circle and nothing else.
BusyIndicator {
    objectName: "busyIndicator"
    anchors.centerIn: parent
    running: visible
    palette.dark: AppTheme.progressIndicator
}
