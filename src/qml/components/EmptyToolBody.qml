import QtQuick
import QtQuick.Controls.Basic
import Compactra

// What a tool shows before anything is chosen: one centred hint.
Item {
    required property string hint

    anchors.fill: parent

    Label {
        objectName: "toolHint"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 32)
        text: parent.hint
        lineHeight: AppTypography.bodyMedium.lineHeight
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
    }
}
