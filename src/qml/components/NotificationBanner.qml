import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Compactra

// The one banner overlay; it shows what the Notifier holds, sliding in and out.
Item {
    id: overlay

    readonly property banner banner: Notifier.current
    readonly property real restingY: banner.atBottom ? height - box.height - 10 : 10
    readonly property real hiddenY: banner.atBottom ? height + 10 : -box.height - 10

    anchors.fill: parent

    Rectangle {
        id: box

        objectName: "notificationBanner"
        x: 10
        y: Notifier.showing ? overlay.restingY : overlay.hiddenY
        width: overlay.width - 20
        height: content.implicitHeight + 32
        radius: 15
        color: overlay.banner.background
        visible: y !== overlay.hiddenY

        Behavior on y {
            NumberAnimation {
                duration: 1000
                easing.type: Easing.OutCubic
            }
        }

        ColumnLayout {
            id: content

            anchors.fill: parent
            anchors.margins: 16
            spacing: 4

            Label {
                objectName: "bannerTitle"
                Layout.fillWidth: true
                text: overlay.banner.title
                font.family: AppTheme.fontFamily
                font.pixelSize: 16
                font.weight: Font.ExtraBold
                color: overlay.banner.textColor
                wrapMode: Text.Wrap
            }
            Label {
                objectName: "bannerMessage"
                Layout.fillWidth: true
                text: overlay.banner.message
                font.family: AppTheme.fontFamily
                font.pixelSize: 14
                font.weight: Font.Light
                color: overlay.banner.textColor
                // A description that names a very deep path must not cover the window.
                wrapMode: Text.WrapAnywhere
                maximumLineCount: 4
                elide: Text.ElideRight
            }
        }
    }
}
