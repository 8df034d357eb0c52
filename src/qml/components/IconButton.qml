import QtQuick
import QtQuick.Controls.Basic
import Compactra

ToolButton {
    id: control

    property string iconName
    // Drawn from our outlined set rather than the filled icon font.
    property bool iconOutlined: false
    property string tooltip
    property color ink: AppTheme.iconButtonColor
    // The key that does the same, named in the tooltip ("Esc").
    property string shortcut

    implicitWidth: 40
    implicitHeight: 40
    Accessible.name: tooltip
    // Return and Enter press it as Space does.
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    ToolTip.visible: hovered && tooltip.length > 0
    ToolTip.text: shortcut.length > 0 ? tooltip + " (" + shortcut + ")" : tooltip
    ToolTip.delay: 500

    contentItem: Item {
        implicitWidth: 24
        implicitHeight: 24

        AppIcon {
            anchors.centerIn: parent
            visible: !control.iconOutlined
            name: control.iconName
            color: control.enabled ? control.ink : AppTheme.disabledText
        }
        OutlinedIcon {
            anchors.centerIn: parent
            visible: control.iconOutlined
            name: control.iconName
            color: control.enabled ? control.ink : AppTheme.disabledText
        }
    }
    background: Rectangle {
        radius: width / 2
        color: control.down ? "#1F1E293B" : control.hovered ? "#0F1E293B" : "transparent"
        border.width: control.visualFocus ? 2 : 0
        border.color: AppTheme.primary
    }
}
