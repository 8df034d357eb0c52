import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Compactra

// One size figure: the label at the left, the value in bold at the right.
RowLayout {
    required property string label
    required property string value
    property color valueColor: "#DD000000"

    Layout.fillWidth: true
    spacing: 12

    Label {
        objectName: "sizeRowLabel"
        text: parent.label
        font.family: AppTheme.fontFamily
        font.pixelSize: 14
        font.letterSpacing: 0.25
        lineHeight: 1.43
        color: "#8A000000"
    }
    Item { Layout.fillWidth: true }
    Label {
        objectName: "sizeRowValue"
        text: parent.value
        font.family: AppTheme.fontFamily
        font.pixelSize: Math.round(14 * DesignScaler.factor)
        font.weight: Font.Bold
        color: parent.valueColor
    }
}
