import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Compactra

// The size row of the spreadsheet tools: label and value both at scaled 10, regular.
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
        font.pixelSize: Math.round(10 * DesignScaler.factor)
        color: "#8A000000"
    }
    Item { Layout.fillWidth: true }
    Label {
        objectName: "sizeRowValue"
        text: parent.value
        font.family: AppTheme.fontFamily
        font.pixelSize: Math.round(10 * DesignScaler.factor)
        color: parent.valueColor
    }
}
