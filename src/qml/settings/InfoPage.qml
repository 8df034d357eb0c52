import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Compactra

// An information page: a flat top bar with the way back and the page's title, over
// one scrolling column.
Rectangle {
    id: page

    required property string title
    property color barColor: "transparent"
    default property alias content: column.data

    // Scrolls the column so that `item` is in sight.
    function ensureVisible(item: Item) {
        const top = item.mapToItem(column, 0, 0).y + column.y
        if (top < flick.contentY)
            flick.contentY = Math.max(0, top - 16)
        else if (top + item.height > flick.contentY + flick.height)
            flick.contentY = Math.min(flick.contentHeight - flick.height, top + item.height - flick.height + 16)
    }

    // Scrolls what has the keyboard's focus into sight, when it is in the column.
    function revealFocus() {
        for (let item = page.Window.activeFocusItem; item; item = item.parent) {
            if (item === column) {
                page.ensureVisible(page.Window.activeFocusItem)
                return
            }
        }
    }

    color: AppTheme.pageBackground

    // What the keyboard reaches, or opens, is scrolled into sight.
    Connections {
        target: page.Window.window

        function onActiveFocusItemChanged() {
            page.revealFocus()
        }
    }
    Connections {
        target: page.Window.activeFocusItem

        function onHeightChanged() {
            page.revealFocus()
        }
    }

    Rectangle {
        id: bar

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        implicitHeight: 64
        color: page.barColor

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 24
            spacing: 8

            IconButton {
                objectName: "backButton"
                iconName: "arrow_back"
                tooltip: "Back"
                focus: true
                onClicked: Navigator.back()
            }
            ScaledLabel {
                objectName: "pageTitle"
                Layout.fillWidth: true
                text: page.title
                font: AppTextStyles.medium18
                color: AppTextStyles.color
                elide: Text.ElideRight
            }
        }
    }

    Flickable {
        id: flick

        objectName: "infoScroll"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: column.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { }

        ColumnLayout {
            id: column

            x: Math.max(24, (flick.width - width) / 2)
            y: 16
            width: Math.min(flick.width - 48, 880)
            spacing: 16
        }
    }
}
