import QtQuick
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
    // Whether the label's size follows the window's width as the value's does.
    required property bool labelScaled
    required property font valueFont

    Layout.fillWidth: true
    spacing: 12

    ScaledLabel {
        objectName: "sizeRowLabel"
        Layout.alignment: Qt.AlignBaseline
        scaled: row.labelScaled
        text: row.label
        font: row.labelFont
        lineHeight: row.labelLineHeight
        color: AppTheme.figureLabel
    }
    Item { Layout.fillWidth: true }
    ScaledLabel {
        objectName: "sizeRowValue"
        Layout.alignment: Qt.AlignBaseline
        text: row.value
        font: row.valueFont
        color: row.valueColor
    }
}
