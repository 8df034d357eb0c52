import QtQuick
import QtQuick.Layouts
import Compactra

// A white rounded card holding a column.
Rectangle {
    id: card

    property int padding: 20
    default property alias content: column.data

    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 2 * padding
    radius: AppTheme.cardRadius
    color: AppTheme.surface
    border.color: AppTheme.cardBorder

    ColumnLayout {
        id: column

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: card.padding
        spacing: 8
    }
}
