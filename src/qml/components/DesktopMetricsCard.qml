import QtQuick
import QtQuick.Layouts
import Compactra

// The card that holds a tool's size rows, stacked in order at the card's width.
Rectangle {
    default property alias rows: column.data

    implicitHeight: column.implicitHeight + 32
    radius: AppTheme.cardRadius
    color: AppTheme.surfaceContainerHighest
    border.color: AppTheme.cardBorder

    ColumnLayout {
        id: column

        anchors.fill: parent
        anchors.margins: 16
        spacing: 0
    }
}
