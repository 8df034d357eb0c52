import QtQuick
import QtQuick.Controls.Basic
import Compactra

// A text whose size follows the window's width. Qt draws fonts at whole pixel sizes
// only, so the text is laid out at its font's design size and the whole label drawn
// scaled: sizes change continuously with the width, and the layout with them.
Item {
    id: root

    property alias text: label.text
    // The style at its design size, in pixels.
    property alias font: label.font
    property alias color: label.color
    property alias elide: label.elide
    property alias horizontalAlignment: label.horizontalAlignment
    property alias verticalAlignment: label.verticalAlignment
    property alias textFormat: label.textFormat
    property alias lineHeight: label.lineHeight
    readonly property alias truncated: label.truncated
    // False draws the text at its design size, for styles that do not scale.
    property bool scaled: true
    readonly property real factor: scaled && font.pixelSize > 0
                                   ? DesignScaler.scaledFontSize(font.pixelSize, DesignScaler.factor) / font.pixelSize : 1

    implicitWidth: label.implicitWidth * factor
    implicitHeight: label.implicitHeight * factor
    baselineOffset: label.baselineOffset * factor

    Label {
        id: label

        width: root.width / root.factor
        height: root.height / root.factor
        scale: root.factor
        transformOrigin: Item.TopLeft
    }
}
