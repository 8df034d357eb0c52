import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Compactra

Button {
    id: control

    property string iconName
    // Drawn from our outlined set rather than the filled icon font.
    property bool iconOutlined: false
    property int iconSize: 18
    property color fill: AppTheme.primary
    property color ink: AppTheme.inkOnPrimary

    leftPadding: AppTheme.filledButtonHorizontalPadding
    rightPadding: AppTheme.filledButtonHorizontalPadding
    topPadding: AppTheme.filledButtonVerticalPadding
    bottomPadding: AppTheme.filledButtonVerticalPadding
    font: AppTypography.labelLarge.font
    Accessible.name: text
    // Return and Enter press it as Space does.
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: RowLayout {
        spacing: 8

        Item { Layout.fillWidth: true }
        AppIcon {
            visible: control.iconName.length > 0 && !control.iconOutlined
            name: control.iconName
            size: control.iconSize
            color: control.enabled ? control.ink : AppTheme.disabledText
        }
        OutlinedIcon {
            visible: control.iconName.length > 0 && control.iconOutlined
            name: control.iconName
            size: control.iconSize
            color: control.enabled ? control.ink : AppTheme.disabledText
        }
        // The button's own name says it. The style's line height, with its extra
        // leading split evenly above and below, so that the text sits in the middle.
        Label {
            readonly property real leading: (AppTypography.labelLarge.lineHeight - 1) * contentHeight

            Accessible.ignored: true
            topPadding: leading / 2
            bottomPadding: leading / 2
            text: control.text
            font: control.font
            color: control.enabled ? control.ink : AppTheme.disabledText
            elide: Text.ElideRight
        }
        Item { Layout.fillWidth: true }
    }

    background: Rectangle {
        implicitHeight: 40
        radius: AppTheme.buttonRadius
        color: !control.enabled ? AppTheme.disabledFill
                                : control.down ? Qt.darker(control.fill, 1.12)
                                : control.hovered ? Qt.darker(control.fill, 1.05) : control.fill
        // A ring in the darkest ink marks keyboard focus on any fill.
        border.width: control.visualFocus ? 2 : 0
        border.color: AppTheme.inverseSurface
    }
}
