import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Compactra

// The ZIP and Folder tools' list: one card per entry with its icon, its name on one
// line and below it its size (or "Folder"). Only the cards in view are built, so a
// list of 100,000 entries costs no more to show than a short one.
ListView {
    required property FileListModel files

    model: files
    clip: true
    spacing: 8
    activeFocusOnTab: true
    keyNavigationEnabled: true
    boundsBehavior: Flickable.StopAtBounds
    Accessible.role: Accessible.List
    ScrollBar.vertical: ScrollBar { }

    // A list that takes the keyboard shows where it is at once, not after a first key.
    onActiveFocusChanged: {
        if (activeFocus && currentIndex < 0 && count > 0)
            currentIndex = 0
    }

    delegate: Rectangle {
        id: card

        required property int index
        required property string name
        required property string icon
        required property string detail

        width: ListView.view.width - 12
        implicitHeight: 56
        radius: AppTheme.cardRadius
        color: AppTheme.surface
        // The keyboard's place in the list, while the list has the focus.
        readonly property bool keyboardHere: ListView.view.activeFocus && ListView.isCurrentItem

        border.width: card.keyboardHere ? 2 : 1
        border.color: card.keyboardHere ? AppTheme.primary : AppTheme.cardBorder
        Accessible.role: Accessible.ListItem
        Accessible.name: card.name + ", " + card.detail

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 12

            AppIcon {
                objectName: "fileIcon"
                name: card.icon
                color: AppTheme.primary
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Label {
                    objectName: "fileName"
                    Layout.fillWidth: true
                    text: card.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    color: AppTheme.inkOnSurface
                }
                Label {
                    objectName: "fileDetail"
                    text: card.detail
                    font.pixelSize: 12
                    color: AppTheme.inkOnSurfaceVariant
                }
            }
        }
    }
}
