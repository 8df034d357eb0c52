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
        // The button's own name says it.
        Label {
            Accessible.ignored: true
            text: control.text
            font: control.font
            lineHeight: AppTypography.labelLarge.lineHeight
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
