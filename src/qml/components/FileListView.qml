import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Compactra

// The ZIP and Folder tools' list: one card per entry with its icon, its name on one
// line and below it its size (or "Folder"). Only the cards in view are built, so a
// list of 100,000 entries costs no more to show than a short one.
ListView {
    id: view

    required property FileListModel files
    // A bordered box above the first card, which scrolls away with the cards; none
    // when empty.
    property string heading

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

    header: view.heading.length > 0 ? headingBox : null

    Component {
        id: headingBox

        Item {
            id: headingItem

            readonly property FileListView list: ListView.view as FileListView

            width: headingItem.list.width - 12
            implicitHeight: box.implicitHeight + headingItem.list.spacing

            Rectangle {
                id: box

                width: parent.width
                implicitHeight: headingLabel.implicitHeight + 24
                radius: AppTheme.cardRadius
                color: AppTheme.surface
                border.color: AppTheme.outlineVariant

                Label {
                    id: headingLabel

                    objectName: "fileListHeading"
                    anchors.fill: parent
                    anchors.margins: 12
                    text: headingItem.list.heading
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    font.pixelSize: 16
                    font.bold: true
                    color: AppTheme.inkOnSurface
                }
            }
        }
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
