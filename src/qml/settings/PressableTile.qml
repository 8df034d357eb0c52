import QtQuick
import QtQuick.Controls.Basic
import Compactra

// A rounded tile that reacts as a whole to a press, the mouse's or the keyboard's;
// its press highlight and focus ring follow the rounded shape.
AbstractButton {
    id: tile

    property color fill: AppTheme.surface
    property color borderColor: AppTheme.cardBorder
    property int radius: AppTheme.cardRadius

    Accessible.role: Accessible.Button
    Accessible.name: text
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    padding: 16
    // Return and Enter press it as Space does.
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: Rectangle {
        radius: tile.radius
        color: tile.down ? Qt.darker(tile.fill, 1.08) : tile.hovered ? Qt.darker(tile.fill, 1.03) : tile.fill
        border.width: tile.visualFocus ? 2 : 1
        border.color: tile.visualFocus ? AppTheme.primary : tile.borderColor
    }
}
