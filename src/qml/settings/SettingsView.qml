import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Compactra

// A plain settings page until the settings list exists.
Rectangle {
    color: AppTheme.pageBackground

    RowLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 8

        IconButton {
            objectName: "backButton"
            iconName: "arrow_back"
            tooltip: "Back"
            onClicked: Navigator.back()
        }
        Label {
            objectName: "settingsTitle"
            text: "Settings"
            font: AppTextStyles.medium18
            color: AppTextStyles.color
        }
    }
}
