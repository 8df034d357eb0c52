import QtQuick
import Compactra

// An icon in a pale blue circle.
Rectangle {
    id: badge

    property string iconName
    property bool outlined: false
    property int iconSize: 22

    implicitWidth: iconSize * 2
    implicitHeight: iconSize * 2
    radius: width / 2
    color: AppTheme.primaryContainer

    AppIcon {
        anchors.centerIn: parent
        visible: !badge.outlined
        name: badge.iconName
        size: badge.iconSize
        color: AppTheme.primary
    }
    OutlinedIcon {
        anchors.centerIn: parent
        visible: badge.outlined
        name: badge.iconName
        size: badge.iconSize
        color: AppTheme.primary
    }
}
