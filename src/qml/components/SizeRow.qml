import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Compactra

// One size figure of a metrics card: the label at the left, the value at the right,
// on one baseline.
RowLayout {
    id: row

    required property string label
    required property string value
    property color valueColor: AppTheme.figureValue
    required property font labelFont
    required property real labelLineHeight
    required property font valueFont

    Layout.fillWidth: true
    spacing: 12

    Label {
        objectName: "sizeRowLabel"
        Layout.alignment: Qt.AlignBaseline
        text: row.label
        font: row.labelFont
        lineHeight: row.labelLineHeight
        color: AppTheme.figureLabel
    }
    Item { Layout.fillWidth: true }
    Label {
        objectName: "sizeRowValue"
        Layout.alignment: Qt.AlignBaseline
        text: row.value
        font: row.valueFont
        color: row.valueColor
    }
}
