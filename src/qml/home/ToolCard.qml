import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Compactra

// One catalogue entry; the whole card and its button both open the tool.
Rectangle {
    id: card

    required property string title
    required property string icon
    required property string toolId
    required property string subtitle
    required property bool isRecent
    // True while the card's button has the keyboard, for the grid to bring it into sight.
    readonly property bool holdsFocus: openButton.activeFocus

    signal open()

    objectName: "tool-card-" + toolId
    radius: AppTheme.cardRadius
    color: AppTheme.surface
    border.color: AppTheme.cardBorder

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: card.open()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8

        RowLayout {
            Layout.fillWidth: true

            Rectangle {
                implicitWidth: 44
                implicitHeight: 44
                radius: 10
                color: AppTheme.primaryContainer

                OutlinedIcon {
                    anchors.centerIn: parent
                    name: card.icon
                    color: AppTheme.primary
                }
            }
            Item { Layout.fillWidth: true }
            Rectangle {
                objectName: "recentBadge"
                visible: card.isRecent
                implicitWidth: badge.implicitWidth + 16
                implicitHeight: badge.implicitHeight + 8
                radius: height / 2
                color: "#1F10B981"

                RowLayout {
                    id: badge

                    anchors.centerIn: parent
                    spacing: 4

                    AppIcon {
                        name: "bolt"
                        size: 14
                        color: AppTheme.secondary
                    }
                    Label {
                        text: "Recent"
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: AppTheme.secondary
                    }
                }
                HoverHandler { id: badgeHover }
                ToolTip.visible: badgeHover.hovered
                ToolTip.text: "Recently used"
            }
        }

        Label {
            Layout.fillWidth: true
            text: card.title
            font.pixelSize: 16
            font.weight: Font.Bold
            color: AppTheme.inkOnSurface
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        Label {
            Layout.fillWidth: true
            text: card.subtitle
            font.pixelSize: 13
            color: AppTheme.inkOnSurfaceVariant
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Item { Layout.fillHeight: true }
        FilledButton {
            id: openButton

            objectName: "openButton"
            Layout.fillWidth: true
            text: "Open"
            Accessible.name: "Open " + card.title
            Accessible.description: card.subtitle
            iconName: "arrow_forward"
            iconSize: 16
            onClicked: card.open()
        }
    }
}
