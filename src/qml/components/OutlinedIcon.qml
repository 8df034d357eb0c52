import QtQuick
import QtQuick.Shapes
import Compactra

// One of our outlined icons, scaled from its 24 px grid to `size`.
Item {
    id: icon

    property string name
    property real size: 24
    property color color: AppTheme.inkOnSurface

    objectName: "outlinedIcon-" + name
    implicitWidth: size
    implicitHeight: size

    Shape {
        width: 24
        height: 24
        scale: icon.size / 24
        transformOrigin: Item.TopLeft
        antialiasing: true

        ShapePath {
            strokeColor: icon.color
            strokeWidth: 1.8
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin

            PathSvg { path: OutlinedIcons.outline(icon.name) }
        }
        ShapePath {
            strokeColor: icon.color
            strokeWidth: 1.3
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin

            PathSvg { path: OutlinedIcons.detail(icon.name) }
        }
    }
}
