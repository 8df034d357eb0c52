import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Compactra

// The one banner overlay; it shows what the Notifier holds, sliding in from its own
// edge and out again.
Item {
    id: overlay

    readonly property banner banner: Notifier.current
    readonly property real restingY: banner.atBottom ? height - box.height - 10 : 10
    readonly property real hiddenY: banner.atBottom ? height : -box.height
    // 0 hidden, 1 resting. Only this is animated, so a banner whose placement differs
    // from the last one's starts at its own edge instead of sweeping across the window.
    property real shown: Notifier.showing ? 1 : 0

    anchors.fill: parent

    Behavior on shown {
        NumberAnimation {
            duration: 1000
            easing.type: Easing.OutCubic
        }
    }

    // The banner's colour may be translucent; it lies on an opaque base of the page
    // background so that it looks the same over an empty page and stays readable over text.
    Rectangle {
        id: box

        objectName: "notificationBanner"
        x: 10
        y: overlay.hiddenY + (overlay.restingY - overlay.hiddenY) * overlay.shown
        width: overlay.width - 20
        height: content.implicitHeight + 32
        radius: 15
        color: AppTheme.pageBackground
        visible: overlay.shown > 0
        // An alert: screen readers speak it as it appears, over whatever has the focus.
        Accessible.role: Accessible.AlertMessage
        Accessible.name: overlay.banner.title
        Accessible.description: overlay.banner.message

        Rectangle {
            objectName: "bannerFill"
            anchors.fill: parent
            radius: parent.radius
            color: overlay.banner.background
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
